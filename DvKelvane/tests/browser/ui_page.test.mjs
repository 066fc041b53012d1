// The page of `DvKelvane ui` in a real browser: Debian's chromium driven by playwright-core,
// against the real service on a fresh store, with products and assets made through the
// manager (and so through the library).
//
// Run by scripts/test-ui-browser.sh, which gives this process a network namespace of its
// own (the service's endpoint is machine-wide) with its loopback device up. Settings:
//   DVK_BUILD           the build folder holding DvKelvane/ and DvKelvaneSvc/ (build/debug)
//   DVK_CHROMIUM        the browser (default: chromium on PATH)
//   DVK_UI_SCREENSHOT   where the 1280x800 picture of the main page at 100,000 assets goes
//                       (default: BUILD/ui-browser/main-page.png); the page at 800 px
//                       wide goes beside it as narrow-page.png
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  mkdirSync, mkdtempSync, rmSync, readFileSync, writeFileSync, accessSync, existsSync, constants,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const build = path.resolve(repo, process.env.DVK_BUILD || 'build/debug');
const managerBin = path.join(build, 'DvKelvane/DvKelvane');
const serviceBin = path.join(build, 'DvKelvaneSvc/DvKelvaneSvc');
const seedBin = path.join(build, 'DvKelvane/tests/DvkSeedAssets');
const screenshotPath = process.env.DVK_UI_SCREENSHOT ||
  path.join(build, 'ui-browser/main-page.png');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  return null;
}

// Runs the manager and returns its standard output; a failure fails the test.
function manager(...args) {
  return execFileSync(managerBin, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

const work = mkdtempSync(path.join(tmpdir(), 'dvkelvane-ui-browser-'));
let service;
let ui;
let uiExit;
let context;
let page;
let address;
let launcher;

function stopped(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve(child.exitCode);
    else child.once('exit', (code) => resolve(code));
  });
}

async function waitForService() {
  for (let i = 0; i < 100; i += 1) {
    try {
      manager('version');
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  throw new Error('DvKelvaneSvc did not answer within 10 seconds');
}

// The store of the main job: two products, updates with descriptions, a driver.
function seedStore() {
  manager('products', 'add', 'Dravolin', 'Tool', '2.0', 'en');
  manager('products', 'add', 'Dravolin', 'Suite', '10.1', 'fr');
  manager('assets', 'add', '5', 'U100', '--state', '2', JSON.stringify({
    upi: 'Dravolin&Tool&2.0&en', updateId: 'U100', name: 'tool-2.0.1',
    displayName: 'Tool 2.0.1', severity: 'critical', releaseDate: '2026-11-02',
    shortDesc: 'Closes a security hole',
    relNotesUrl: 'https://updates.example.com/tool/2.0.1/notes',
    files: [{ name: 'tool-2.0.1.msi', type: 'msi', size: '48213504',
      url: 'https://updates.example.com/tool/2.0.1/tool-2.0.1.msi' }],
  }));
  manager('assets', 'add', '5', 'U101', '--state', '2', JSON.stringify({
    upi: 'Dravolin&Tool&2.0&en', updateId: 'U101', name: 'tool-2.0.2',
    displayName: 'Tool 2.0.2', severity: 'optional', releaseDate: '2026-12-10',
    files: [{ name: 'tool-2.0.2.msi', type: 'msi', size: '1048576',
      url: 'https://updates.example.com/tool/2.0.2/tool-2.0.2.msi' }],
  }));
  manager('assets', 'add', '2', 'D200', '--state', '1', JSON.stringify({
    upi: 'Dravolin&Tool&2.0&en', name: 'usb-driver', displayName: 'USB driver 4.1',
    severity: 'recommended', releaseDate: '2026-10-20',
    files: [{ name: 'usb-4.1.inf', type: 'inf', size: '20480',
      url: 'https://updates.example.com/drivers/usb-4.1.inf' }],
  }));
  manager('assets', 'add', '5', 'U300', '--state', '2', JSON.stringify({
    upi: 'Dravolin&Suite&10.1&fr', updateId: 'U300', name: 'suite-10.1.1',
    displayName: 'Suite 10.1.1', severity: 'important', releaseDate: '2026-12-01',
  }));
}

before(async () => {
  const browser = process.env.DVK_CHROMIUM || findOnPath('chromium');
  assert.ok(browser, 'no chromium on PATH (set DVK_CHROMIUM)');

  service = spawn(serviceBin, ['--store', path.join(work, 'store.db')],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  await waitForService();
  seedStore();

  // The page is opened as a person's browser opens it: xdg-open stands in for the desktop
  // and writes down the file it was given, which the browser then opens.
  const bin = path.join(work, 'bin');
  const opened = path.join(work, 'opened.txt');
  mkdirSync(bin);
  writeFileSync(path.join(bin, 'xdg-open'),
    `#!/bin/sh\nprintf '%s' "$1" > ${opened}.tmp && mv ${opened}.tmp ${opened}\n`, { mode: 0o700 });
  ui = spawn(managerBin, ['ui'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, PATH: `${bin}${path.delimiter}${process.env.PATH}` },
  });
  uiExit = stopped(ui);
  let uiErr = '';
  ui.stderr.on('data', (chunk) => { uiErr += chunk; });
  const firstLine = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: ui.stdout });
    lines.once('line', resolve);
    ui.once('exit', () => reject(new Error(`DvKelvane ui ended: ${uiErr}`)));
  });
  assert.match(firstLine, /^http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64}$/);
  address = firstLine;
  for (let i = 0; i < 100 && !existsSync(opened); i += 1) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  launcher = readFileSync(opened, 'utf8');

  // A fresh profile of its own; no traffic but to the page.
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: browser,
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-gpu'],
  });
  page = context.pages()[0] || await context.newPage();
  await page.goto(`file://${launcher}`);
  await page.waitForURL(/^http:\/\/127\.0\.0\.1:\d+\/$/);
  await page.waitForSelector('#product-list article');
});

after(async () => {
  if (context) await context.close();
  if (ui) {
    ui.kill('SIGTERM');
    assert.equal(await uiExit, 0, 'DvKelvane ui should end cleanly on SIGTERM');
  }
  if (service) {
    service.kill('SIGTERM');
    await stopped(service);
  }
  rmSync(work, { recursive: true, force: true });
});

test('the launcher file leads to the page, whose token stays in the tab and leaves the address',
  async () => {
    assert.doesNotMatch(launcher, /[0-9a-f]{64}/);
    assert.equal(new URL(page.url()).hash, '');
    assert.deepEqual(await context.cookies(), []);
    // A reload keeps the tab's token; the page is still served and still talks to the API.
    // Its time is the floor for the first screen at 100,000 assets below.
    const started = Date.now();
    await page.reload();
    await page.waitForFunction(() => document.querySelector('#count-products').textContent ===
      '2' && document.querySelectorAll('#asset-table tbody tr').length === 4 &&
      document.querySelectorAll('#product-list article tbody tr').length === 4);
    console.log(`first screen at 4 assets: ${Date.now() - started} ms`);
  });

test('the overview counts products, assets by state and critical updates not applied',
  async () => {
    assert.equal(await page.textContent('#count-products'), '2');
    assert.equal(await page.textContent('#count-assets'), '4');
    assert.deepEqual(await page.$$eval('#assets-by-state li', (items) =>
      items.map((li) => li.textContent)), ['state 1: 1', 'state 2: 3']);
    assert.equal(await page.textContent('#count-critical'), '1');
  });

test('a product lists its updates with severity badges, states, files and notes', async () => {
  const tool = page.locator('article[data-upi="Dravolin&Tool&2.0&en"]');
  const row = (key) => tool.locator(`tr[data-key="${key}"]`);
  assert.equal(await row('5&U100').locator('.badge').textContent(), 'critical');
  assert.match(await row('5&U100').locator('.badge').getAttribute('class'), /\bcritical\b/);
  assert.match(await row('5&U101').locator('.badge').getAttribute('class'), /\boptional\b/);
  assert.match(await row('2&D200').locator('.badge').getAttribute('class'), /\brecommended\b/);
  assert.equal(await row('5&U100').locator('td.state').textContent(), '2');
  const u100 = await row('5&U100').textContent();
  assert.match(u100, /Tool 2\.0\.1/);
  assert.match(u100, /2026-11-02/);
  assert.match(u100, /tool-2\.0\.1\.msi/);
  assert.match(u100, /46\.0 MiB/);
  assert.equal(await row('5&U100').locator('a').getAttribute('href'),
    'https://updates.example.com/tool/2.0.1/notes');

  // Without type 5 the tool shows only its driver.
  await page.uncheck('#include-5');
  await tool.locator('tr[data-key="2&D200"]').waitFor();
  await row('5&U100').waitFor({ state: 'detached' });
  await page.check('#include-5');
  await row('5&U100').waitFor();
});

test('a state set by clicking reaches the store and the page shows it', async () => {
  const row = page.locator('#asset-table tr[data-key="5&U100"]');
  const asked = [];
  const note = (request) => asked.push(new URL(request.url()).pathname);
  page.on('request', note);
  await row.locator('input').fill('14');
  await row.getByRole('button', { name: 'Set' }).click();
  await page.waitForSelector('#message.ok');
  page.off('request', note);
  // Only what the change touched is read again: the counts, the assets, the asset's product.
  assert.deepEqual([...new Set(asked)].sort(),
    ['/api/assets', '/api/assets/state', '/api/overview', '/api/updates']);
  assert.equal(asked.filter((p) => p === '/api/updates').length, 1);
  assert.match(await page.textContent('#message'), /SetAssetState/);
  assert.equal(JSON.parse(manager('--json', 'assets', 'get', '5', 'U100')).state, '14');
  assert.equal(await row.locator('input').inputValue(), '14');
  // State 14 is never listed among the updates, so the critical one is gone.
  assert.equal(await page.textContent('#count-critical'), '0');
  assert.equal(await page.locator('article tr[data-key="5&U100"]').count(), 0);
});

test('a section whose call fails shows why, and the others are shown all the same', async () => {
  await page.route('**/api/overview', (route) => route.fulfill({
    status: 422, contentType: 'application/json',
    body: JSON.stringify({ error: { operation: 'GetOverview', message: 'counted nothing' } }),
  }));
  await page.reload();
  await page.waitForSelector('#overview-error:not([hidden])');
  assert.match(await page.textContent('#overview-error'), /counted nothing/);
  await page.waitForSelector('#product-list article tbody tr');
  await page.waitForSelector('#asset-table tbody tr[data-key]');
  assert.equal(await page.isHidden('#products-error'), true);
  assert.equal(await page.isHidden('#assets-error'), true);
  await page.unroute('**/api/overview');
  await page.reload();
  await page.waitForSelector('#overview-error', { state: 'hidden' });
  await page.waitForSelector('#asset-table tbody tr[data-key]');
});

test('a refused change shows the operation and the reason', async () => {
  await page.fill('#add-product [name=upiPart1]', 'Dravolin');
  await page.fill('#add-product [name=upiPart2]', 'Tool');
  await page.fill('#add-product [name=upiPart3]', '2.0');
  await page.fill('#add-product [name=upiPart4]', 'en');
  await page.click('#add-product button[type=submit]');
  await page.waitForSelector('#message:not(.ok):not([hidden])');
  assert.equal(await page.textContent('#message-operation'), 'AddProductInfo:');
  const text = await page.textContent('#message-text');
  assert.match(text, /refused by the service: ALREADY_EXISTS/);
  assert.match(text, /AddProductInfo\("Dravolin&Tool&2\.0&en"\) returned false/);
  assert.equal(await page.textContent('#count-products'), '2');
});

test('an asset is removed by clicking', async () => {
  await page.locator('#asset-table tr[data-key="5&U101"]').getByRole('button', { name: 'Remove' })
    .click();
  await page.locator('#asset-table tr[data-key="5&U101"]').waitFor({ state: 'detached' });
  assert.throws(() => manager('assets', 'get', '5', 'U101'));
});

test('the store view shows the items of a query pretty-printed', async () => {
  await page.fill('#store-query [name=collection]', '_Asset');
  await page.fill('#store-query [name=key]', '5&U300');
  await page.click('#store-query button[type=submit]');
  await page.waitForSelector('#store-items pre');
  assert.equal(await page.textContent('#store-summary'), '1 item in _Asset');
  assert.match(await page.textContent('#store-items pre'), /\n {2}"displayName": "Suite 10\.1\.1",\n/);
});

test('the assets are filtered by type and state', async () => {
  await page.fill('#asset-filter [name=type]', '5');
  await page.fill('#asset-filter [name=state]', '2');
  await page.click('#asset-filter button[type=submit]');
  await page.locator('#asset-table tr[data-key="2&D200"]').waitFor({ state: 'detached' });
  assert.deepEqual(await page.$$eval('#asset-table tbody tr', (rows) =>
    rows.map((row) => row.getAttribute('data-key'))), ['5&U300']);
  await page.fill('#asset-filter [name=type]', '');
  await page.fill('#asset-filter [name=state]', '');
  await page.click('#asset-filter button[type=submit]');
  await page.locator('#asset-table tr[data-key="2&D200"]').waitFor();
});

test('a product is removed by clicking, with its updates of type 5', async () => {
  await page.locator('article[data-upi="Dravolin&Suite&10.1&fr"]')
    .getByRole('button', { name: 'Remove product' }).click();
  await page.locator('article[data-upi="Dravolin&Suite&10.1&fr"]').waitFor({ state: 'detached' });
  assert.equal(await page.textContent('#count-products'), '1');
  assert.doesNotMatch(manager('products', 'list'), /Suite/);
  assert.throws(() => manager('assets', 'get', '5', 'U300'));
});

test('stored markup shows as text and runs nothing', async () => {
  manager('products', 'add', '<script>window.__pwned=1</script>', 'Tool', '1', 'en');
  manager('assets', 'add', '9', 'X1', JSON.stringify({
    upi: '<img src=x onerror="window.__pwned=2">', name: '<b>bold</b>',
  }));
  manager('assets', 'add', '2', 'X2', JSON.stringify({
    upi: '<script>window.__pwned=1</script>&Tool&1&en', displayName: '<i>driver</i>',
    severity: '<u>critical</u>', relNotesUrl: 'javascript:window.__pwned=3',
  }));
  // Addresses of this machine, where any local user may listen, stay text too.
  const loopback = ['http://127.0.0.1:9/notes', 'http://localhost:8080/', 'http://LOCALHOST./x',
    'http://app.localhost/', 'http://[::1]:80/', 'http://2130706433/', 'http://0x7f.1/',
    'http://0.0.0.0:8000/', 'https://[::ffff:127.1.2.3]/'];
  loopback.forEach((url, i) => manager('assets', 'add', '2', `L${i}`, JSON.stringify({
    upi: '<script>window.__pwned=1</script>&Tool&1&en', displayName: `local ${i}`,
    relNotesUrl: url,
  })));
  await page.click('#refresh');
  const product = page.locator('article h3', { hasText: '<script>' });
  await product.waitFor();
  assert.equal(await product.textContent(), '<script>window.__pwned=1</script>&Tool&1&en');
  const row = page.locator('#asset-table tr[data-key="9&X1"]');
  await row.waitFor();
  assert.match(await row.textContent(), /<b>bold<\/b>/);
  assert.match(await row.textContent(), /<img src=x onerror="window.__pwned=2">/);
  const update = page.locator('article tr[data-key="2&X2"]');
  assert.match(await update.textContent(), /<i>driver<\/i>.*<u>critical<\/u>/);
  // An address that is not a web address stays text.
  assert.match(await update.textContent(), /javascript:window\.__pwned=3/);
  assert.equal(await update.locator('a').count(), 0);
  for (let i = 0; i < loopback.length; i += 1) {
    const local = page.locator(`article tr[data-key="2&L${i}"]`);
    assert.equal(await local.locator('a').count(), 0, await local.textContent());
  }
  assert.equal(await page.locator('b, i, u, img').count(), 0);
  assert.equal(await page.locator('script').count(), 1);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

test('at 800 px wide the page still fits and its actions can be reached', async () => {
  await page.setViewportSize({ width: 800, height: 800 });
  const overflow = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than the window`);
  const set = page.locator('#asset-table tr[data-key="2&D200"]').getByRole('button', { name: 'Set' });
  await set.scrollIntoViewIfNeeded();
  assert.ok(await set.isVisible());
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(path.dirname(screenshotPath), 'narrow-page.png') });
  await page.setViewportSize({ width: 1280, height: 800 });
});

test('at 100,000 assets the first screen shows the totals and a page of rows, and a search ' +
  'finds one asset', async () => {
  // The store of the main job again, without the markup of the test before.
  manager('products', 'remove', '<script>window.__pwned=1</script>', 'Tool', '1');
  for (const key of ['9&X1', '2&X2', ...[...Array(9).keys()].map((i) => `2&L${i}`)]) {
    manager('assets', 'remove', ...key.split('&'));
  }
  manager('products', 'add', 'Dravolin', 'Bulk', '1.0', 'en');
  execFileSync(seedBin, ['100000', '5', 'Dravolin&Bulk&1.0&en', '8'], { stdio: 'inherit' });

  // The first screen: the totals, the products with a page of updates each, a page of assets.
  const started = Date.now();
  await page.reload();
  await page.waitForFunction(() => Number(document.querySelector('#count-assets').textContent
    .replace(/,/g, '')) >= 100000 && document.querySelectorAll('#asset-table tbody tr').length ===
    100 && document.querySelectorAll('article[data-upi="Dravolin&Bulk&1.0&en"] tbody tr').length);
  const firstScreen = Date.now() - started;
  console.log(`first screen at 100,000 assets: ${firstScreen} ms (goal: under 2000 ms)`);

  const number = (text) => Number(text.replace(/^.*: /, '').replace(/,/g, ''));
  const total = number(await page.textContent('#count-assets'));
  const byState = await page.$$eval('#assets-by-state li', (items) =>
    items.map((li) => li.textContent));
  assert.equal(byState.map(number).reduce((a, b) => a + b, 0), total);
  assert.ok(byState.includes('state 3: 25,000'), String(byState));
  assert.match(await page.textContent('#asset-pager'), /rows 1–100 of 100,0\d\d/);
  const bulk = page.locator('article[data-upi="Dravolin&Bulk&1.0&en"]');
  assert.equal(await bulk.locator('tbody tr').count(), 10);
  assert.equal(await bulk.locator('tr[data-key="5&B0000001"] td.state').textContent(), '2');

  // Next and previous.
  const firstKey = () => page.$eval('#asset-table tbody tr', (row) => row.getAttribute('data-key'));
  const onFirstPage = await firstKey();
  await page.click('#asset-pager button[data-page=next]');
  await page.waitForFunction((key) => document.querySelector('#asset-table tbody tr')
    .getAttribute('data-key') !== key, onFirstPage);
  assert.match(await page.textContent('#asset-pager'), /rows 101–200/);
  await page.click('#asset-pager button[data-page=previous]');
  await page.waitForFunction((key) => document.querySelector('#asset-table tbody tr')
    .getAttribute('data-key') === key, onFirstPage);

  mkdirSync(path.dirname(screenshotPath), { recursive: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: screenshotPath });
  const png = readFileSync(screenshotPath);
  assert.equal(png.readUInt32BE(16), 1280);
  assert.equal(png.readUInt32BE(20), 800);

  // A search by id, then by name, finds the one asset.
  for (const [text, key] of [['B0054321', '5&B0054321'], ['bulk-B0000777', '5&B0000777']]) {
    await page.fill('#asset-filter [name=search]', text);
    await page.click('#asset-filter button[type=submit]');
    await page.waitForFunction((wanted) => {
      const rows = document.querySelectorAll('#asset-table tbody tr');
      return rows.length === 1 && rows[0].getAttribute('data-key') === wanted;
    }, key);
  }
  await page.fill('#asset-filter [name=search]', '');
  await page.click('#asset-filter button[type=submit]');
});
