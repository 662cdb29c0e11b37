// The download links of the result: the program, and with a picture's conversion its raw image
// and BMP (what PIXCOM and DIBCOM make the same program from). Their object URLs are revoked
// when the next file clears the result.
const $ = (id) => document.getElementById(id);
const urls = [];

export function revokeDownloads() {
  while (urls.length > 0) URL.revokeObjectURL(urls.pop());
}

function offerDownload(link, bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  urls.push(url);
  link.href = url;
  link.download = name;
  if (link.id === 'download-com') link.textContent = `Download ${name}`;
}

// `names` are the program's, its stem's (for the page's words) and, when `raw` is given, the
// raw image's and the BMP's.
export function showDownloads(program, names, raw, bmp) {
  offerDownload($('download-com'), program, names.program);
  for (const element of document.querySelectorAll('.program-name')) element.textContent = names.program;
  for (const element of document.querySelectorAll('.program-stem')) element.textContent = names.stem;
  $('extra-downloads').hidden = !raw;
  if (raw) {
    offerDownload($('download-raw'), raw, names.raw);
    offerDownload($('download-bmp'), bmp, names.bmp, 'image/bmp');
  }
  $('downloads').hidden = false;
}
