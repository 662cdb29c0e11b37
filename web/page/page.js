// The page: a dropped file into a viewer program, run in DOSBox beside the picture it holds.
//
// Everything happens here, in the browser: the picture is decoded and resampled by imgcom's
// own loader in the project's wasm module (the same decoder libraries), the search runs in
// Web Workers over the same module, and DOSBox is the
// `emulators` package's, served from this site. The page fetches nothing but its own files.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const kScreenWidth = 320;
  const kScreenHeight = 200;
  const kPixelCount = kScreenWidth * kScreenHeight;
  const kRawImageSize = 768 + kPixelCount;
  // A file larger than this is refused before it is read: no picture within the pixel limit
  // needs it, and reading it whole would only cost the tab its memory.
  const kLargestFile = 512 * 1024 * 1024;


  let lumacoil = null;      // the wasm module on this thread: tools, reader, placement
  let searchWorker = null;  // the running search, if any
  let dosbox = null;        // the running DOSBox, if any
  let dosboxStart = 0;      // counts DOSBox's starts and stops: a start that is no longer the last gives up
  let lastProgram = null;   // { bytes, name } of the program shown
  const urls = [];          // object URLs of the download links, revoked on the next file

  // --- The wasm module ---------------------------------------------------------------------

  // The module's outputs (by slot name) and inputs, as search.js reads and writes them.
  const output = (name) => lumacoilSearch.output(lumacoil, name);
  const withBytes = (bytes, fn) => lumacoilSearch.withBytes(lumacoil, bytes, fn);

  function outputText(name) {
    return new TextDecoder('latin1').decode(output(name));
  }

  // Calls fn with a NUL-terminated UTF-8 copy of the text in the module's memory.
  function withText(text, fn) {
    const bytes = new TextEncoder().encode(text);
    const terminated = new Uint8Array(bytes.length + 1);
    terminated.set(bytes);
    return withBytes(terminated, (at) => fn(at));
  }

  // --- Messages and results ----------------------------------------------------------------

  // A message, and under it what it means for someone who has not met imgcom's words.
  function say(text, isError = false, hint = '') {
    const message = $('message');
    message.textContent = text;
    message.classList.toggle('error', isError);
    message.setAttribute('role', isError ? 'alert' : 'status');
    $('message-hint').textContent = hint;
  }

  // What a refusal means, in plain words, and what to do about it.
  const failureHints = [
    [/^not a picture/, 'The page reads PNG, JPEG, GIF, WebP, TIFF and BMP pictures: save the picture as one of those.'],
    [/^not a supported format/, 'The page reads PNG, JPEG, GIF, WebP, TIFF and BMP pictures: save the picture as one of those.'],
    [/^too costly to decode/, 'The picture would take too long or too much memory to read: save it again, smaller or as a plain JPEG or PNG.'],
    [/^truncated or damaged/, 'The file ends early or is damaged: save or download the picture again.'],
    [/^too many pixels/, 'The picture is too large for the page: make it smaller in a picture editor first.'],
    [/^too large/, 'The file is too large to be a picture the page can read.'],
    [/^cannot fit/, 'No file that small can hold this picture: allow more bytes, or choose another aim.'],
    [/^(PIXCOM|DIBCOM) ended/, 'The DOS tool refused the file: its own words are below.'],
    [/^not a viewer/, 'This .COM is not a picture viewer made by Lumacoil, so the page does not run it.'],
    [/^cancelled/, 'Stopped. Choose a picture, or convert again, to start over.'],
  ];
  const hintFor = (cause) => failureHints.find(([pattern]) => pattern.test(cause))?.[1] ?? '';

  function clearResults() {
    $('report').textContent = '';
    $('explain-table').textContent = '';
    $('explain-details').hidden = true;
    $('summary').textContent = '';
    $('downloads').hidden = true;
    $('screens').hidden = true;
    while (urls.length > 0) URL.revokeObjectURL(urls.pop());
  }

  function offerDownload(link, bytes, name, type = 'application/octet-stream') {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    urls.push(url);
    link.href = url;
    link.download = name;
    if (link.id === 'download-com') link.textContent = `Download ${name}`;
  }

  function showDownloads(program, name, raw, bmp) {
    offerDownload($('download-com'), program, name);
    const stem = name.replace(/\.COM$/, '');
    for (const element of document.querySelectorAll('.program-name')) element.textContent = name;
    for (const element of document.querySelectorAll('.program-stem')) element.textContent = stem;
    $('extra-downloads').hidden = !raw;
    if (raw) {
      offerDownload($('download-raw'), raw, stem + '.RAW');
      offerDownload($('download-bmp'), bmp, stem + '.BMP', 'image/bmp');
    }
    $('downloads').hidden = false;
  }

  // The picture a raw image holds (768 DAC values of 6 bits, then 64,000 indices), drawn as
  // the VGA DAC widens the values to 8 bits.
  function drawRawImage(canvas, raw) {
    const image = new ImageData(kScreenWidth, kScreenHeight);
    const widen = (v) => ((v & 0x3f) << 2) | ((v & 0x3f) >> 4);
    for (let i = 0; i < kPixelCount; ++i) {
      const entry = raw[768 + i] * 3;
      image.data[4 * i] = widen(raw[entry]);
      image.data[4 * i + 1] = widen(raw[entry + 1]);
      image.data[4 * i + 2] = widen(raw[entry + 2]);
      image.data[4 * i + 3] = 255;
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
  }

  // Reads the program back as the viewer would show it; false (with a message) when the file
  // is not a viewer as the tools write one.
  function showHeldPicture(program, name, isDropped) {
    const isViewer = withText(name, (namePointer) =>
      withBytes(program, (at, size) => lumacoil._lc_read_viewer(namePointer, at, size))) === 1;
    const reading = JSON.parse(outputText('report'));
    // For a dropped program, what comshot --info says of it.
    if (isDropped) $('report').textContent = new TextDecoder().decode(output('console'));
    if (!isViewer) {
      const why = reading.differingBytes > 0 ? `${reading.differingBytes} bytes of its code differ from a viewer's`
        : `its picture is ${reading.decoding} (${reading.pixelsDecoded} of 64000 pixels)`;
      say(`${name}: not a viewer as Lumacoil writes one: ${why}`, true, hintFor('not a viewer'));
      return false;
    }
    drawRawImage($('held'), output('rawImage'));
    return reading;
  }

  // --- Reading a picture's size from its header --------------------------------------------

  // The width and height a picture's header announces, or a failure: 'not a picture' or
  // 'truncated or damaged'. A few bytes of each format, read before anything is decoded.
  function pictureHeader(bytes) {
    const u8 = (at) => bytes[at];
    const le16 = (at) => bytes[at] | (bytes[at + 1] << 8);
    const le24 = (at) => le16(at) | (bytes[at + 2] << 16);
    const le32 = (at) => (le16(at) | (le16(at + 2) << 16)) >>> 0;
    const be16 = (at) => (bytes[at] << 8) | bytes[at + 1];
    const be32 = (at) => ((be16(at) << 16) | be16(at + 2)) >>> 0;
    const starts = (text, at = 0) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));
    const need = (count, size) => (bytes.length >= count ? size : { failure: 'truncated or damaged' });

    if (starts('\x89PNG\r\n\x1a\n')) return need(24, { format: 'PNG', width: be32(16), height: be32(20) });
    if (starts('GIF87a') || starts('GIF89a')) return need(10, { format: 'GIF', width: le16(6), height: le16(8) });
    if (starts('BM')) {
      if (bytes.length < 26) return { failure: 'truncated or damaged' };
      if (le32(14) === 12) return { format: 'BMP', width: le16(18), height: le16(20) };
      const height = le32(22) | 0;
      return { format: 'BMP', width: le32(18) | 0, height: Math.abs(height) };
    }
    if (starts('RIFF') && starts('WEBP', 8)) {
      if (starts('VP8 ', 12)) return need(30, { format: 'WebP', width: le16(26) & 0x3fff, height: le16(28) & 0x3fff });
      if (starts('VP8L', 12)) {
        return need(25, {
          format: 'WebP',
          width: 1 + (((u8(22) & 0x3f) << 8) | u8(21)),
          height: 1 + (((u8(24) & 0x0f) << 10) | (u8(23) << 2) | ((u8(22) & 0xc0) >> 6)),
        });
      }
      if (starts('VP8X', 12)) return need(30, { format: 'WebP', width: 1 + le24(24), height: 1 + le24(27) });
      return bytes.length < 16 ? { failure: 'truncated or damaged' } : { failure: 'not a picture' };
    }
    if (u8(0) === 0xff && u8(1) === 0xd8) {
      // Segments up to the first frame header, which holds the size.
      for (let at = 2; at + 4 <= bytes.length;) {
        if (u8(at) !== 0xff) return { failure: 'truncated or damaged' };
        const marker = u8(at + 1);
        if (marker === 0xff) { at += 1; continue; }
        const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
        if (isFrame) return need(at + 9, { format: 'JPEG', width: be16(at + 7), height: be16(at + 5) });
        if (marker === 0xd9 || marker === 0xda) break;
        at += 2 + be16(at + 2);
      }
      return { failure: 'truncated or damaged' };
    }
    return { failure: 'not a picture' };
  }

  // A raw image is PIXCOM's input; a BMP of 320 x 200 with 8 bits a pixel is DIBCOM's.
  function dosToolFor(bytes, header) {
    if (header.failure === 'not a picture' && bytes.length === kRawImageSize) return 0;
    if (header.format === 'BMP' && header.width === 320 && header.height === 200 && bytes.length >= 30 &&
        (bytes[28] | (bytes[29] << 8)) === 8) return 1;
    return -1;
  }

  // --- The options, as imgcom's ------------------------------------------------------------

  function readOptions() {
    const hex = $('background').value;
    const goal = $('goal').value;
    const value = Number($('goal-value').value);
    return {
      fit: Number($('fit').value),
      aspect: Number($('aspect').value),
      filter: Number($('filter').value),
      background: [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)),
      backgroundAuto: $('background-auto').checked,
      colours: Math.min(256, Math.max(2, Math.round(Number($('colours').value) || lumacoil._lc_default_colours()))),
      dither: Math.min(1, Math.max(0, Number($('dither').value) || 0)),
      maxBytes: goal === 'bytes' && value > 0 ? Math.round(value) : 0,
      minSsim: goal === 'ssim' && value > 0 ? Math.min(1, value) : 0,
      qualityLoss: goal === 'loss' && value > 0 ? Math.min(1, value) : 0,
      explain: $('explain').checked,
      disableCompression: $('disable-compression').checked,
    };
  }

  // The program's name as imgcom gives it: the picture's, under DOS's 8.3 rule.
  function programNameFor(fileName) {
    withText(fileName, (at) => lumacoil._lc_dos_name(at));
    return new TextDecoder().decode(output('name'));
  }

  // --- The picture path: decode, frame, search ---------------------------------------------

  // The 320 x 200 RGB frame imgcom makes of the file, by imgcom's own loader in the module:
  // its decoders, EXIF orientation, ICC profiles, resampler and `auto` background. What it
  // refuses comes back in imgcom's words.
  function frameOf(bytes, options) {
    const decoded = lumacoilSearch.frameFromFile(lumacoil, bytes, options);
    if (decoded.failure) throw new Error(decoded.message);
    return decoded;
  }

  // The search workers: one for each core the browser reports (at most 16), as native imgcom
  // runs a thread on each, kept for the next picture. Each has a module of its own
  // (search.js's workerPool gives out the tries). Cancel ends them all.
  let pool = null;

  function workerPool() {
    if (pool) return pool;
    const count = Math.max(1, Math.min(16, navigator.hardwareConcurrency || 2));
    pool = lumacoilSearch.workerPool(Array.from({ length: count }, () => new Worker('worker.js')));
    return pool;
  }

  let searching = false;

  function cancelSearch() {
    if (searching && pool) {
      pool.end();
      pool = null;
    }
    searching = false;
    $('progress-row').hidden = true;
  }

  async function search(frame, options, place) {
    cancelSearch();
    $('cancel').onclick = cancelSearch;
    $('progress').removeAttribute('value');
    $('progress-text').textContent = 'looking for the smallest file that looks good';
    $('progress-row').hidden = false;
    searching = true;
    try {
      return await lumacoilSearch.runSearch(lumacoil, frame, options, place, workerPool(), (done, planned) => {
        $('progress').max = planned;
        $('progress').value = done;
        $('progress-text').textContent = `${done} of ${planned} settings tried`;
      });
    } catch (error) {
      // The round's other tries would go on in the workers: they are ended with it.
      if (pool) pool.end();
      pool = null;
      throw error;
    } finally {
      if (searching) {
        searching = false;
        $('progress-row').hidden = true;
      }
    }
  }

  function fixed(value, decimals) {
    return value.toFixed(decimals);
  }

  // imgcom's words for the search just run, from the module (lc_report_line, lc_explain_table,
  // lc_cannot_fit): the same C++ that prints them on the command line.
  function searchText(call) {
    call();
    return new TextDecoder().decode(output('text'));
  }

  async function convertPicture(file, bytes, options) {
    const { frame, place, background } = frameOf(bytes, options);
    say(`${file.name}: making the program`);
    const searchStarted = performance.now();
    const result = await search(frame, { ...options, background }, place);
    const seconds = (performance.now() - searchStarted) / 1000;
    const report = JSON.parse(result.report);
    const name = programNameFor(file.name);
    if (options.explain) {
      $('explain-table').textContent = `${file.name}:\n` + searchText(() => lumacoil._lc_explain_table());
      $('explain-details').hidden = false;
      $('explain-details').open = true;
    }
    if (report.chosen === null) throw new Error(`cannot fit: ${searchText(() => lumacoil._lc_cannot_fit())}`);
    const chosen = report.tried[report.chosen];
    const program = result.program;
    $('report').textContent = searchText(() => withText(file.name, (picture) =>
      withText(name, (programName) => lumacoil._lc_report_line(picture, programName))));
    say(`${file.name}: converted in ${seconds.toFixed(1)} s`);
    $('summary').textContent = `${name}: ${program.length.toLocaleString('en')} bytes, ${report.usedColours} colours, ` +
      `${(100 * chosen.ssim).toFixed(1)} % alike to the picture on the screen (SSIM ${fixed(chosen.ssim, 4)}; 100 % is the same).`;
    showDownloads(program, name, result.raw, result.bmp);
    return { bytes: program, name };
  }

  // PIXCOM or DIBCOM on the file, as the command line runs it: its console text, and the
  // program it wrote, if any.
  function runDosTool(file, bytes, tool, options) {
    const exitCode = withBytes(bytes, (at, size) => lumacoil._lc_run_tool(tool, at, size, options.disableCompression ? 1 : 0));
    const toolName = tool === 0 ? 'PIXCOM' : 'DIBCOM';
    const input = tool === 0 ? 'PICTURE.RAW' : 'PICTURE.BMP';
    $('report').textContent = `C:\\>${toolName} ${input}${options.disableCompression ? ' /D' : ''}\n` +
                              outputText('console').replace(/\r/g, '') + `\n(exit code ${exitCode})`;
    const program = output('program');
    if (exitCode !== 0 || program.length === 0) throw new Error(`${toolName} ended with exit code ${exitCode}`);
    say(`${file.name}: converted by ${toolName}`);
    const name = programNameFor(file.name);
    $('summary').textContent = `${name}: ${program.length.toLocaleString('en')} bytes, written by ${toolName} as on DOS.`;
    showDownloads(program, name, null, null);
    return { bytes: program, name };
  }

  let lastFile = null;  // the file given last, for "Convert again"

  async function handleFile(file) {
    lastFile = file;
    $('again-row').hidden = false;
    cancelSearch();
    await stopDosbox();
    clearResults();
    document.body.dataset.state = 'working';
    const started = performance.now();
    try {
      if (file.size > kLargestFile) throw new Error(`too large: ${file.size} bytes`);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const options = readOptions();
      let program;
      if (/\.com$/i.test(file.name)) {
        program = { bytes, name: programNameFor(file.name) };
      } else {
        const header = pictureHeader(bytes);
        const tool = dosToolFor(bytes, header);
        if (tool >= 0) program = runDosTool(file, bytes, tool, options);
        else program = await convertPicture(file, bytes, options);
      }
      const isDropped = /\.com$/i.test(file.name);
      const reading = showHeldPicture(program.bytes, isDropped ? file.name : program.name, isDropped);
      if (!reading) {
        document.body.dataset.state = 'failed';
        return;
      }
      if (isDropped) {
        say(`${file.name}: a viewer, ${reading.compressed ? 'compressed' : 'uncompressed'}, ` +
            `${reading.coloursUsed} colours, ${program.bytes.length} bytes`);
      }
      lastProgram = program;
      $('screens').hidden = false;
      // The whole conversion, from the file to the program shown: what the benchmark reads.
      document.body.dataset.convertSeconds = ((performance.now() - started) / 1000).toFixed(3);
      document.body.dataset.state = 'converted';
      keepResultInView();
      await runInDosbox(program);
    } catch (error) {
      say(error.message === 'cancelled' ? `${file.name}: cancelled` : `${file.name}: ${error.message}`,
          error.message !== 'cancelled', hintFor(error.message));
      document.body.dataset.state = 'failed';
    }
  }

  // On a narrow screen the result comes below the picture's box: once there is one, it is
  // brought into view, the screen and the download first.
  function keepResultInView() {
    const outOfView = (element) => {
      const box = element.getBoundingClientRect();
      return box.top < 0 || box.bottom > window.innerHeight;
    };
    if (outOfView($('dosbox')) || outOfView($('download-com'))) $('result').scrollIntoView({ block: 'start' });
  }

  // --- DOSBox ------------------------------------------------------------------------------

  const dosboxConf = (name) => `[sdl]
autolock=false
[cpu]
core=normal
cycles=max
[render]
aspect=false
frameskip=0
[autoexec]
mount c .
c:
${name}
`;

  // DOSBox's state, for the caption in words and for the page's tests as it is.
  const dosboxStateWords = {
    starting: '(DOSBox is starting)',
    running: '(the viewer is running)',
    'picture shown': '(the viewer shows the picture)',
    ending: '(ending)',
    ended: '(ended: back at the DOS prompt)',
  };
  function setDosboxState(state) {
    $('dosbox-state').textContent = dosboxStateWords[state] ?? '';
    document.body.dataset.dosbox = state;
  }

  async function stopDosbox() {
    ++dosboxStart;
    const running = dosbox;
    dosbox = null;
    if (running) {
      try {
        await running.exit();
      } catch (error) {
        // It may have ended by itself already.
      }
    }
    setDosboxState('');
  }

  function drawFrame(canvas, width, height, rgb, rgba) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const image = new ImageData(width, height);
    if (rgba) {
      image.data.set(rgba.subarray(0, width * height * 4));
    } else if (rgb) {
      for (let i = 0, n = width * height; i < n; ++i) {
        image.data[4 * i] = rgb[3 * i];
        image.data[4 * i + 1] = rgb[3 * i + 1];
        image.data[4 * i + 2] = rgb[3 * i + 2];
        image.data[4 * i + 3] = 255;
      }
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
  }

  // DOSBox draws mode 13h as 320 x 200 pixels, the DOS prompt's text mode as 640 x 400.
  const isViewerMode = (width, height) => width === kScreenWidth && height === kScreenHeight;

  // The screen stops changing once the viewer has drawn the picture; a fixed wait could catch
  // it half drawn. Polled until it holds still, within a bound.
  async function waitForSettledScreen(ci, isCurrent) {
    const deadline = performance.now() + 60000;
    let last = null;
    let same = 0;
    while (isCurrent() && performance.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 150));
      if (!isCurrent()) return false;
      const shot = await ci.screenshot();
      const graphics = isViewerMode(shot.width, shot.height);
      const data = shot.data;
      const unchanged = last !== null && last.length === data.length && data.every((v, i) => v === last[i]);
      last = data;
      same = graphics && unchanged ? same + 1 : 0;
      if (same >= 3) return true;
    }
    return false;
  }

  // DOSBox is loaded when a program first runs: the page's first view needs only its own files.
  let emulatorsLoaded = null;

  function loadEmulators() {
    emulatorsLoaded ??= new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'emulators/emulators.js';
      script.onload = () => {
        emulators.pathPrefix = 'emulators/';
        resolve();
      };
      script.onerror = () => {
        emulatorsLoaded = null;
        reject(new Error('the DOS emulator did not load'));
      };
      document.head.appendChild(script);
    });
    return emulatorsLoaded;
  }

  async function runInDosbox(program) {
    await stopDosbox();
    // Loading the emulator and starting it take a while: a file given meanwhile stops DOSBox
    // again, and this start, no longer the last, must not then run the old program.
    const start = ++dosboxStart;
    // The runs, counted for the page's tests: a run's start is told from the one before.
    document.body.dataset.dosboxRuns = String(Number(document.body.dataset.dosboxRuns ?? 0) + 1);
    setDosboxState('starting');
    await loadEmulators();
    if (start !== dosboxStart) return;
    // The configuration goes in as a file where DOSBox looks for it: given as a DosConfig,
    // the package would first zip it with a module it loads by eval, which the page's
    // Content-Security-Policy does not allow.
    const ci = await emulators.dosboxWorker([
      { path: '.jsdos/dosbox.conf', contents: new TextEncoder().encode(dosboxConf(program.name)) },
      // A copy: the emulator takes its files' buffers for its worker, and Run again needs the program.
      { path: program.name, contents: program.bytes.slice() },
    ]);
    if (start !== dosboxStart) {
      await ci.exit().catch(() => {});
      return;
    }
    dosbox = ci;
    const isCurrent = () => dosbox === ci;
    const canvas = $('dosbox');
    let width = ci.width();
    let height = ci.height();
    const events = ci.events();
    events.onFrameSize((w, h) => {
      width = w;
      height = h;
    });
    events.onFrame((rgb, rgba) => {
      if (isCurrent()) drawFrame(canvas, width, height, rgb, rgba);
    });
    setDosboxState('running');
    if (await waitForSettledScreen(ci, isCurrent)) setDosboxState('picture shown');
  }

  // A key ends the viewer, as in DOS: it goes back to the prompt's text mode, and DOSBox is
  // stopped there.
  async function waitForViewerEnd(ci) {
    const deadline = performance.now() + 30000;
    while (dosbox === ci && performance.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      const shot = await ci.screenshot();
      if (!isViewerMode(shot.width, shot.height)) {
        if (dosbox !== ci) return;
        await stopDosbox();
        setDosboxState('ended');
        return;
      }
    }
  }

  $('dosbox').addEventListener('keydown', (event) => {
    if (!dosbox || event.repeat) return;
    event.preventDefault();
    dosbox.simulateKeyPress(32);
    if (document.body.dataset.dosbox === 'picture shown') {
      setDosboxState('ending');
      waitForViewerEnd(dosbox);
    }
  });

  $('run-again').addEventListener('click', () => {
    if (lastProgram) runInDosbox(lastProgram).catch((error) => say(`DOSBox: ${error.message}`, true));
  });

  // --- The page's own events ---------------------------------------------------------------

  // The goal's value: what it is, in words and as imgcom's option, and a first value to change.
  const goalValues = {
    loss: { words: 'Quality lost, at most', flag: '--quality-loss', value: '0.005', step: '0.001',
            hint: 'From 0 to 1: how far below the best (as SSIM measures likeness) the file may look. 0.005 is hard to see.' },
    bytes: { words: 'Bytes, at most', flag: '--max-bytes', value: '20000', step: '1',
             hint: 'The file\'s size in bytes (a floppy holds 1,474,560); the smallest possible is 1,364.' },
    ssim: { words: 'Quality, at least', flag: '--min-ssim', value: '0.965', step: '0.001',
            hint: 'From 0 to 1: likeness to the picture as SSIM measures it; 1 is the same, 0.95 looks close.' },
  };
  $('goal').addEventListener('change', () => {
    const chosen = goalValues[$('goal').value];
    $('goal-value-row').hidden = !chosen;
    $('goal-value-hint').hidden = !chosen;
    if (!chosen) return;
    $('goal-value-words').textContent = chosen.words;
    $('goal-value-flag').textContent = chosen.flag;
    $('goal-value-hint').textContent = chosen.hint;
    $('goal-value').step = chosen.step;
    $('goal-value').value = chosen.value;
  });
  $('convert-again').addEventListener('click', () => {
    if (lastFile) handleFile(lastFile);
  });
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    $('file').value = '';
    if (file) handleFile(file);
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (file) handleFile(file);
  });

  // The DOS programs, when the site has them (scripts/web lists them in dos-tools.js).
  const dosToolWords = {
    'PIXCOM.COM': 'turns a raw image (768 bytes of palette, then 64,000 pixels) into a viewer: PIXCOM PICTURE.RAW',
    'DIBCOM.COM': 'turns a 320 × 200 256-colour BMP into a viewer: DIBCOM PICTURE.BMP',
  };
  function listDosTools() {
    const tools = Array.isArray(self.lumacoilDosTools) ? self.lumacoilDosTools : [];
    for (const tool of tools) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = `dos/${tool.name}`;
      link.download = tool.name;
      link.textContent = tool.name;
      item.append(link, ` (${Number(tool.bytes).toLocaleString('en')} bytes): ${dosToolWords[tool.name] ?? 'a DOS program'}. ` +
                  'Add /D to write the picture uncompressed.');
      $('dos-tools-list').append(item);
    }
    $('dos-tools').hidden = tools.length === 0;
  }
  listDosTools();

  // For the page's tests: DOSBox's own screen, as the emulator holds it.
  window.lumacoilPage = {
    dosboxScreen: async () => {
      if (!dosbox) return null;
      const shot = await dosbox.screenshot();
      return { width: shot.width, height: shot.height, data: Array.from(shot.data) };
    },
  };

  document.body.dataset.state = 'loading';
  createLumacoil().then((module) => {
    lumacoil = module;
    $('colours').value = String(lumacoil._lc_default_colours());
    document.body.dataset.state = 'ready';
    say('Ready: choose a picture, or drop one on the box.');
  }).catch((error) => say(`The page's wasm module did not load: ${error.message}`, true));
})();
