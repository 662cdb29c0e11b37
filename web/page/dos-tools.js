// The DOS programs this site offers for download: none unless scripts/web found them built.
self.lumacoilDosTools = [];
