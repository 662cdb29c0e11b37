// How a person meets the page, checked in the browser: what a screen reader and the contrast
// rules need (axe-core, the accessibility engine), the layout on a phone's width, a whole
// conversion by keyboard alone, and the screenshots the README shows.
import { cpSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export const phone = { width: 390, height: 844 };
export const desktop = { width: 1366, height: 900 };

// axe-core's violations on the page as it stands, as "rule: target, ..." lines. The engine is
// evaluated by the test's driver, which the page's Content-Security-Policy does not govern.
export async function accessibilityViolations(page) {
  await page.evaluate(`if (!window.axe) { ${axeSource}\n }`);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

// What makes a narrow screen hard to use: an element wider than the viewport (the page scrolls
// sideways), and a label that wraps away from its control (it sits on another row).
export function narrowLayoutFaults(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const faults = [];
    if (document.documentElement.scrollWidth > width) faults.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    const shown = (element) => {
      const box = element.getBoundingClientRect();
      return box.width > 1 && box.height > 1 && getComputedStyle(element).visibility !== 'hidden';
    };
    const describe = (element) => element.id ? `#${element.id}` : `${element.tagName.toLowerCase()}.${element.className}`;
    for (const element of document.body.querySelectorAll('*')) {
      if (!shown(element)) continue;
      const box = element.getBoundingClientRect();
      if (box.left < -0.5 || box.right > width + 0.5) faults.push(`${describe(element)} spans ${box.left.toFixed(0)} to ${box.right.toFixed(0)} px`);
    }
    for (const label of document.querySelectorAll('label[for]')) {
      const control = document.getElementById(label.htmlFor);
      if (!shown(label) || !control || !shown(control) || control.classList.contains('visually-hidden')) continue;
      const a = label.getBoundingClientRect();
      const b = control.getBoundingClientRect();
      if (!(a.top < b.bottom && b.top < a.bottom)) faults.push(`the label of #${control.id} is not on its row`);
    }
    return faults;
  });
}

// Whether the element is wholly inside the viewport.
export function inView(page, selector) {
  return page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
  });
}

// Presses Tab (or Shift+Tab) until the element with this id has the focus: false if it is
// not reached in as many presses as the page has focusable elements, twice over.
export async function tabTo(page, id, backward = false) {
  const focusable = await page.evaluate(() => document.querySelectorAll('a, button, input, select, [tabindex], summary').length);
  for (let presses = 0; presses < 2 * focusable + 2; ++presses) {
    if (await page.evaluate(() => document.activeElement?.id ?? '') === id) return true;
    if (backward) {
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
    } else {
      await page.keyboard.press('Tab');
    }
  }
  return page.evaluate((wanted) => document.activeElement?.id === wanted, id);
}

// While `hold` is true, the Web Workers the page starts from then on keep the messages they are
// sent instead of receiving them.
function holdSearchWorkers(page, hold) {
  return page.evaluate((holding) => {
    if (!window.HeldWorker) {
      const Original = window.Worker;
      window.HeldWorker = class extends Original {
        held = window.holdWorkers;
        postMessage(...message) { if (!this.held) super.postMessage(...message); }
      };
      window.Worker = window.HeldWorker;
    }
    window.holdWorkers = holding;
  }, hold);
}

// The settings, each reached by Tab and changed by its keys: a shape that fills the screen, a
// goal in bytes, the table of tries. The colour opens the browser's own dialog, which a test
// cannot drive: it is only reached.
async function changeSettingsByKeyboard(page, check) {
  const steps = [
    ['fit', ['ArrowDown'], (v) => v.fit === '1'],
    ['aspect', ['ArrowDown', 'ArrowUp'], (v) => v.aspect === '0'],
    ['filter', ['ArrowDown', 'ArrowUp'], (v) => v.filter === '0'],
    ['background', [], () => true],
    ['colours', ['ArrowDown'], (v) => v.colours === '255'],
    ['dither', ['ArrowUp', 'ArrowDown'], (v) => v.dither === '0'],
    ['goal', ['ArrowDown', 'ArrowDown'], (v) => v.goal === 'bytes'],
    ['goal-value', ['ArrowUp'], (v) => v.goalValue === '20001'],
    ['explain', [' '], (v) => v.explain],
    ['disable-compression', [' ', ' '], (v) => !v.disableCompression],
  ];
  const values = () => page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return { fit: $('fit').value, aspect: $('aspect').value, filter: $('filter').value, colours: $('colours').value,
             dither: $('dither').value, goal: $('goal').value, goalValue: $('goal-value').value,
             explain: $('explain').checked, disableCompression: $('disable-compression').checked };
  });
  const failed = [];
  for (const [id, keys, holds] of steps) {
    if (!(await tabTo(page, id))) {
      failed.push(`#${id} not reached`);
      continue;
    }
    for (const key of keys) await page.keyboard.press(key);
    if (!holds(await values())) failed.push(`#${id} did not change: ${JSON.stringify(await values())}`);
  }
  check('every setting is reached by Tab and changed by its keys', failed.length === 0, failed.join('; '));
}

// A whole conversion by keyboard alone, at a phone's size: the settings, the file chosen from
// its box, Cancel during the search, Convert again, Run again, and the download. `download`
// (selector, press) resolves with the downloaded file once `press` has started it.
export async function keyboardConversion(page, origin, picture, download, check, screenshotFolder) {
  await page.setViewport(phone);
  await page.goto(origin);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  const before = await accessibilityViolations(page);
  check('axe-core finds nothing before a conversion', before.length === 0, before.join('; '));

  await changeSettingsByKeyboard(page, check);
  check('the file box is reached by Tab', await tabTo(page, 'file', true));
  const visible = (id) => page.evaluate((which) => !document.getElementById(which).closest('[hidden]'), id);
  // The search's workers hold what they are given, so that the search is still running when
  // Cancel is pressed, however fast this machine is; Cancel ends them.
  await holdSearchWorkers(page, true);
  await page.evaluate(() => { document.body.dataset.state = 'given'; });
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 30_000 }), page.keyboard.press(' ')]);
  await chooser.accept([picture]);
  await page.waitForFunction(() => !document.getElementById('progress-row').hidden ||
                             ['converted', 'failed'].includes(document.body.dataset.state));
  const cancelReached = (await visible('cancel')) && (await tabTo(page, 'cancel'));
  if (cancelReached) await page.keyboard.press('Enter');
  await page.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state));
  const cancelled = await page.$eval('#message', (m) => m.textContent);
  check('Cancel, by keyboard, stops the search', cancelReached && /: cancelled$/.test(cancelled), cancelled);

  await holdSearchWorkers(page, false);
  await page.evaluate(() => { document.body.dataset.state = 'given'; });
  check('Convert again is reached by Tab', await tabTo(page, 'convert-again'));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => ['converted', 'failed'].includes(document.body.dataset.state));
  const state = await page.evaluate(() => document.body.dataset.state);
  check('Convert again, by keyboard, converts with the settings chosen', state === 'converted' &&
        (await page.$eval('#report', (r) => r.textContent)).includes('(cover)') && (await visible('explain-table')),
        await page.$eval('#message', (m) => m.textContent));
  await page.waitForFunction(() => document.body.dataset.dosbox === 'picture shown');
  check('after it, the DOS screen and the download are in view on a phone',
        (await inView(page, '#dosbox')) && (await inView(page, '#download-com')));
  if (screenshotFolder) await page.screenshot({ path: join(screenshotFolder, 'page-phone.png') });
  const faults = await narrowLayoutFaults(page);
  check('at 390 px nothing is wider than the screen and every label shares its control\'s row',
        faults.length === 0, faults.join('; '));
  const after = await accessibilityViolations(page);
  check('axe-core finds nothing after a conversion', after.length === 0, after.join('; '));

  check('Run again is reached by Tab', await tabTo(page, 'run-again', true));
  const runs = await page.evaluate(() => Number(document.body.dataset.dosboxRuns));
  await page.keyboard.press('Enter');
  const ranAgain = await page.waitForFunction((before) => Number(document.body.dataset.dosboxRuns) > before &&
                                              document.body.dataset.dosbox === 'picture shown', { timeout: 60_000 }, runs)
    .then(() => true, () => false);
  check('Run again, by keyboard, runs the program again', ranAgain,
        await page.evaluate(() => JSON.stringify({ ...document.body.dataset, message: document.getElementById('message').textContent })));

  const linkReached = await tabTo(page, 'download-com');
  const report = await page.$eval('#report', (r) => r.textContent);
  const named = report.match(/ -> (\S+): .*, (\d+) bytes, SSIM/);
  const file = linkReached ? await download('#download-com', () => page.keyboard.press('Enter')) : null;
  check('the download, by keyboard, gives the program the report names', file !== null && named !== null &&
        file.name === named[1] && file.bytes.length === Number(named[2]) && file.bytes.length <= 20001,
        file ? `${file.name}, ${file.bytes.length} bytes; ${report}` : 'link not reached');
}

// The page at a desktop's size with a photo converted and shown, for the README.
export async function desktopScreenshot(page, origin, picture, screenshotFolder, check) {
  await page.setViewport(desktop);
  await page.goto(origin);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  await page.evaluate(() => { document.body.dataset.state = 'given'; });
  await (await page.$('#file')).uploadFile(picture);
  await page.waitForFunction(() => document.body.dataset.dosbox === 'picture shown');
  check('on a desktop the DOS screen and the download are in view after a conversion',
        (await inView(page, '#dosbox')) && (await inView(page, '#download-com')));
  await page.screenshot({ path: join(screenshotFolder, 'page-desktop.png') });
}

// A copy of the site with the DOS programs in it, as scripts/web makes it when build-dos/ has
// them: the page lists each with its size and a link to it, and axe-core finds nothing.
export async function dosToolsOffered(page, site, folder, startServer, check) {
  const copy = join(folder, 'site-with-dos-tools');
  cpSync(site, copy, { recursive: true });
  mkdirSync(join(copy, 'dos'), { recursive: true });
  writeFileSync(join(copy, 'dos/PIXCOM.COM'), Buffer.alloc(1234, 0x90));
  writeFileSync(join(copy, 'dos/DIBCOM.COM'), Buffer.alloc(2345, 0x90));
  writeFileSync(join(copy, 'dos-tools.js'),
                "self.lumacoilDosTools = [{ name: 'DIBCOM.COM', bytes: 2345 },{ name: 'PIXCOM.COM', bytes: 1234 }];\n");
  const { server, origin } = await startServer(copy);
  try {
    await page.setViewport(desktop);
    await page.goto(origin);
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    const listed = await page.$$eval('#dos-tools-list a', (links) => links.map((a) => `${a.getAttribute('href')} ${a.parentElement.textContent}`));
    check('the DOS programs, when the site has them, are offered with their sizes',
          listed.length === 2 && listed.some((l) => l.startsWith('dos/PIXCOM.COM PIXCOM.COM (1,234 bytes): turns a raw image')) &&
          listed.some((l) => l.startsWith('dos/DIBCOM.COM DIBCOM.COM (2,345 bytes): turns a 320 × 200')), listed.join('; '));
    const violations = await accessibilityViolations(page);
    check('and axe-core finds nothing then', violations.length === 0, violations.join('; '));
  } finally {
    server.kill();
  }
}
