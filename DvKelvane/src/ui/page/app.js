// The manager's page. Everything it shows comes from the JSON API under /api/ of the
// server that served it, and is put into the page as text (textContent), never as markup:
// a stored "<script>" shows as those characters.
'use strict';

const $ = (selector) => document.querySelector(selector);

// An element with the given class, text and children.
function el(tag, options = {}, children = []) {
  const node = document.createElement(tag);
  if (options.className) node.className = options.className;
  if (options.text !== undefined) node.textContent = options.text;
  for (const [name, value] of Object.entries(options.attributes || {})) {
    node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// A refusal: the operation, why it failed (the service's own error, when it answered),
// and what the command line says about it.
class ApiError extends Error {
  constructor(operation, message, reason) {
    super(message);
    this.operation = operation;
    this.reason = reason || '';
  }
}

// The access token. The address that `DvKelvane ui` printed carries it after "#", which the
// browser never sends anywhere; it moves into this tab's session storage, which no other
// origin (no other port of this host) can read, and leaves the address bar.
function takeToken() {
  const key = 'dvkelvane-token';
  const fromAddress = new URLSearchParams(location.hash.slice(1)).get('token');
  if (fromAddress) {
    sessionStorage.setItem(key, fromAddress);
    history.replaceState(null, '', location.pathname + location.search);
  }
  return sessionStorage.getItem(key) || '';
}
const kToken = takeToken();

// Calls one route of the API with the token in its header; changes are POSTs of a JSON
// object, which the server checks for our origin.
async function api(path, { params, body } = {}) {
  let url = path;
  if (params) {
    const query = new URLSearchParams();
    for (const [name, value] of Object.entries(params)) {
      if (value !== '') query.set(name, value);
    }
    if ([...query].length) url += '?' + query.toString();
  }
  const init = { credentials: 'omit', headers: { 'X-DvKelvane-Token': kToken } };
  if (body) {
    init.method = 'POST';
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(url, init);
  let reply = null;
  try {
    reply = await response.json();
  } catch (e) {
    throw new ApiError('', `the server answered ${response.status} without JSON`);
  }
  if (!response.ok || (reply && reply.error)) {
    const error = (reply && reply.error) || {};
    throw new ApiError(error.operation || '', error.message || `status ${response.status}`,
      error.reason);
  }
  return reply;
}

function showMessage(operation, text, ok) {
  $('#message').classList.toggle('ok', Boolean(ok));
  $('#message-operation').textContent = operation ? operation + ':' : '';
  $('#message-text').textContent = text;
  $('#message').hidden = false;
}

function errorText(error) {
  if (error instanceof ApiError) {
    return error.reason && !error.message.includes(error.reason)
      ? `${error.reason}\n${error.message}` : error.message;
  }
  return String(error && error.message ? error.message : error);
}

function showError(error) {
  showMessage(error instanceof ApiError ? error.operation : '', errorText(error), false);
}

function upiOf(product) {
  return [product.upiPart1, product.upiPart2, product.upiPart3, product.upiPart4].join('&');
}

function memberText(document, name) {
  const value = document && typeof document === 'object' ? document[name] : undefined;
  return typeof value === 'string' ? value : '';
}

const kSeverityClasses = {
  critical: 'critical', high: 'important', important: 'important', moderate: 'recommended',
  recommended: 'recommended', low: 'optional', optional: 'optional',
};

function severityBadge(severity) {
  const kind = kSeverityClasses[severity.toLowerCase()] || 'unknown';
  return el('span', { className: 'badge ' + kind, text: severity || 'none' });
}

// "48213504" becomes "46.0 MiB"; any other text stays as it is.
function sizeText(size) {
  if (!/^\d+$/.test(size)) return size;
  const bytes = Number(size);
  const units = ['bytes', 'KiB', 'MiB', 'GiB', 'TiB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${bytes} bytes` : `${value.toFixed(1)} ${units[unit]}`;
}

// True for a host name that leads back to this machine: localhost and its subdomains, the
// addresses 127.0.0.0/8 and 0.0.0.0/8, ::1, :: and their IPv4-mapped forms. The URL parser
// has already turned every spelling of an address (2130706433, 0x7f.1, [0:0::1]) into one.
function isLoopbackHost(hostname) {
  const host = hostname.toLowerCase().replace(/\.$/, '');
  if (host === 'localhost' || host.endsWith('.localhost')) return true;
  const v4 = /^(\d+)\.\d+\.\d+\.\d+$/.exec(host);
  if (v4) return v4[1] === '127' || v4[1] === '0';
  if (!host.startsWith('[')) return false;
  const v6 = host.slice(1, -1);
  if (v6 === '::1' || v6 === '::') return true;
  const mapped = /^::ffff:([0-9a-f]{1,4}):[0-9a-f]{1,4}$/.exec(v6);
  return Boolean(mapped) && [0, 127].includes(parseInt(mapped[1], 16) >> 8);
}

// Only web addresses of other machines become links: a "javascript:" address in a stored
// document stays text, and so does one that leads to a port of this machine, where any
// local user may listen.
function notesLink(url) {
  let parsed = null;
  try {
    parsed = new URL(url);
  } catch { /* not an address: shown as text */ }
  if (!parsed || !/^https?:$/.test(parsed.protocol) || !/^https?:\/\//i.test(url) ||
      isLoopbackHost(parsed.hostname)) {
    return document.createTextNode(url);
  }
  return el('a', {
    text: 'Release notes',
    attributes: { href: parsed.href, target: '_blank', rel: 'noopener noreferrer', title: url },
  });
}

function includeTypes() {
  return [['5', '#include-5'], ['7', '#include-7']]
    .filter(([, box]) => $(box).checked)
    .map(([type]) => type)
    .join(',');
}

// Every section loads, shows and fails on its own: a failed call shows its reason in its
// own section and leaves the others as they are.
function sectionFailed(selector, error) {
  const note = $(selector);
  note.textContent = errorText(error);
  note.hidden = false;
}

function sectionLoaded(selector) {
  $(selector).hidden = true;
}

// Pages of a list in key order. Each page is asked for with the key after which it starts;
// the keys of the pages before are kept for "Previous".
class Pager {
  constructor(size) {
    this.size = size;
    this.after = '';
    this.before = [];
    this.next = null;
  }

  reset() {
    this.after = '';
    this.before = [];
    this.next = null;
  }

  forward() {
    if (this.next === null) return false;
    this.before.push(this.after);
    this.after = this.next;
    return true;
  }

  back() {
    if (!this.before.length) return false;
    this.after = this.before.pop();
    return true;
  }

  params() {
    return { limit: String(this.size), after: this.after };
  }

  // The first row's number on this page, counted from 1.
  first() {
    return this.before.length * this.size + 1;
  }
}

function pagerControls(pager, label, onTurn) {
  const previous = el('button', {
    className: 'quiet', text: 'Previous', attributes: { type: 'button', 'data-page': 'previous' },
  });
  const next = el('button', {
    className: 'quiet', text: 'Next', attributes: { type: 'button', 'data-page': 'next' },
  });
  previous.disabled = !pager.before.length;
  next.disabled = pager.next === null;
  previous.addEventListener('click', () => { if (pager.back()) onTurn(); });
  next.addEventListener('click', () => { if (pager.forward()) onTurn(); });
  return el('div', { className: 'pager' }, [previous, el('span', { className: 'muted', text: label }), next]);
}

function rowsLabel(pager, count, total) {
  if (!count) return 'no rows';
  const last = pager.first() + count - 1;
  return `rows ${countText(pager.first())}–${countText(last)}` +
    (total === undefined ? '' : ` of ${countText(total)}`);
}

// 100014 as "100,014".
function countText(count) {
  return Number(count).toLocaleString('en-US');
}

// ---- Overview: one call for every count.

const model = { overview: null, assetTotal: undefined };

async function loadOverview() {
  try {
    const overview = await api('/api/overview');
    model.overview = overview;
    $('#count-products').textContent = countText(overview.products);
    $('#count-assets').textContent = countText(overview.assets);
    $('#assets-by-state').replaceChildren(...overview.assetsByState.map(({ state, count }) =>
      el('li', { text: `state ${state === '' ? '(none)' : state}: ${countText(count)}` })));
    $('#count-critical').textContent = countText(overview.critical);
    sectionLoaded('#overview-error');
    renderAssetPager();
  } catch (error) {
    sectionFailed('#overview-error', error);
  }
}

// ---- Products, each with a page of its updates.

const products = { pager: new Pager(20), updatePagers: new Map() };

function updateRow(update) {
  const name = el('td', {}, [
    el('span', { text: update.displayName || update.name }),
    el('span', { className: 'sub', text: `${update.type}&${update.id}` }),
  ]);
  const file = el('td', {}, update.fileName ? [
    el('span', { text: update.fileName }),
    el('span', { className: 'sub', text: sizeText(update.fileSize) }),
  ] : []);
  return el('tr', { attributes: { 'data-key': `${update.type}&${update.id}` } }, [
    name,
    el('td', {}, [severityBadge(update.severity)]),
    el('td', { text: update.releaseDate }),
    el('td', { className: 'state', text: update.state }),
    file,
    el('td', {}, update.relNotesUrl ? [notesLink(update.relNotesUrl)] : []),
  ]);
}

function productArticle(upi) {
  return document.querySelector(`#product-list article[data-upi="${CSS.escape(upi)}"]`);
}

// Reads the product's current page of updates again and shows it in its article.
async function loadUpdates(product) {
  const upi = upiOf(product);
  const article = productArticle(upi);
  if (!article) return;
  let pager = products.updatePagers.get(upi);
  if (!pager) {
    pager = new Pager(10);
    products.updatePagers.set(upi, pager);
  }
  const holder = article.querySelector('.updates-holder');
  try {
    const page = await api('/api/updates', {
      params: {
        upiPart1: product.upiPart1, upiPart2: product.upiPart2, upiPart3: product.upiPart3,
        upiPart4: product.upiPart4, include: includeTypes() || 'none', ...pager.params(),
      },
    });
    pager.next = page.next;
    if (!page.items.length && !pager.before.length) {
      holder.replaceChildren(el('p', { className: 'none muted', text: 'No updates listed.' }));
      return;
    }
    holder.replaceChildren(
      el('div', { className: 'table-wrap' }, [el('table', { className: 'updates' }, [
        el('thead', {}, [el('tr', {}, ['Update', 'Severity', 'Released', 'State', 'First file',
          'Notes'].map((title) => el('th', { text: title })))]),
        el('tbody', {}, page.items.map(updateRow)),
      ])]),
      pager.before.length || pager.next !== null
        ? pagerControls(pager, rowsLabel(pager, page.items.length), () => loadUpdates(product))
        : '');
  } catch (error) {
    holder.replaceChildren(el('p', { className: 'section-error', text: errorText(error) }));
  }
}

async function loadProducts() {
  const list = $('#product-list');
  try {
    const page = await api('/api/products', { params: products.pager.params() });
    products.pager.next = page.next;
    sectionLoaded('#products-error');
    if (!page.items.length && !products.pager.before.length) {
      list.replaceChildren(el('p', { className: 'muted', text: 'No products are stored.' }));
      return;
    }
    list.replaceChildren(...page.items.map((product) => {
      const upi = upiOf(product);
      const remove = el('button', {
        className: 'danger', text: 'Remove product',
        attributes: { type: 'button', title: 'Removes the product and its assets of type 5' },
      });
      remove.addEventListener('click', () => change('/api/products/remove', {
        upiPart1: product.upiPart1, upiPart2: product.upiPart2, upiPart3: product.upiPart3,
      }, `Removed ${upi} and its assets of type 5.`, [loadOverview, loadProducts, loadAssets]));
      return el('article', { className: 'product', attributes: { 'data-upi': upi } }, [
        el('div', { className: 'product-head' }, [el('h3', { text: upi }), remove]),
        el('div', { className: 'updates-holder' }, [el('p', { className: 'muted', text: 'Loading…' })]),
      ]);
    }));
    if (products.pager.before.length || products.pager.next !== null) {
      list.append(pagerControls(products.pager, rowsLabel(products.pager, page.items.length),
        loadProducts));
    }
    model.shownProducts = page.items;
    await Promise.all(page.items.map(loadUpdates));
  } catch (error) {
    sectionFailed('#products-error', error);
  }
}

// The updates of the product that an asset belongs to, where it is shown.
function loadUpdatesOf(asset) {
  const upi = memberText(asset.document, 'upi');
  const product = (model.shownProducts || []).find((p) => upiOf(p) === upi);
  return product ? loadUpdates(product) : Promise.resolve();
}

// ---- Assets: a page of rows, filtered and searched by the service.

const assets = {
  pager: new Pager(100), filter: { type: '', state: '', search: '' }, shown: null,
};

function assetRow(asset) {
  const key = `${asset.type}&${asset.id}`;
  const input = el('input', {
    attributes: { value: asset.state, 'aria-label': `State of ${key}`, size: '5' },
  });
  const set = el('button', { className: 'quiet', text: 'Set', attributes: { type: 'button' } });
  set.addEventListener('click', () => change('/api/assets/state',
    { type: asset.type, id: asset.id, state: input.value },
    `Set the state of ${key} to ${input.value}.`,
    [loadOverview, loadAssets, () => loadUpdatesOf(asset)]));
  const remove = el('button', {
    className: 'danger', text: 'Remove', attributes: { type: 'button' },
  });
  remove.addEventListener('click', () => change('/api/assets/remove',
    { type: asset.type, id: asset.id }, `Removed asset ${key}.`,
    [loadOverview, loadAssets, () => loadUpdatesOf(asset)]));
  const doc = asset.document;
  return el('tr', { attributes: { 'data-key': key } }, [
    el('td', { text: asset.type }),
    el('td', { text: asset.id }),
    el('td', { text: memberText(doc, 'displayName') || memberText(doc, 'name') }),
    el('td', { text: memberText(doc, 'upi') }),
    el('td', { className: 'state-cell' }, [input, ' ', set]),
    el('td', { className: 'actions' }, [remove]),
  ]);
}

// The number of assets that the filter selects, where the overview's counts tell it.
function assetTotal() {
  const { type, state, search } = assets.filter;
  const overview = model.overview;
  if (!overview || search || (type && state)) return undefined;
  if (state) {
    const found = overview.assetsByState.find((entry) => entry.state === state);
    return found ? found.count : 0;
  }
  if (type) {
    const found = overview.assetsByType.find((entry) => entry.type === type);
    return found ? found.count : 0;
  }
  return overview.assets;
}

// The pager of the assets, with the total once the overview has told it.
function renderAssetPager() {
  if (assets.shown === null) return;
  $('#asset-pager').replaceChildren(pagerControls(assets.pager,
    rowsLabel(assets.pager, assets.shown, assetTotal()), loadAssets));
}

async function loadAssets() {
  const body = $('#asset-table tbody');
  try {
    const page = await api('/api/assets', { params: { ...assets.filter, ...assets.pager.params() } });
    assets.pager.next = page.next;
    sectionLoaded('#assets-error');
    body.replaceChildren(...(page.items.length ? page.items.map(assetRow) : [el('tr', {}, [el('td', {
      className: 'muted', text: 'No assets match.', attributes: { colspan: '6' },
    })])]));
    assets.shown = page.items.length;
    renderAssetPager();
  } catch (error) {
    sectionFailed('#assets-error', error);
  }
}

async function loadVersions() {
  try {
    const v = await api('/api/version');
    $('#versions').textContent =
      `library ${v.clientVersion} · service ${v.serviceVersion} · store ${v.sdsGuid}`;
  } catch (error) {
    $('#versions').textContent = `The service does not answer: ${errorText(error)}`;
  }
}

function refreshAll() {
  return Promise.all([loadVersions(), loadOverview(), loadProducts(), loadAssets()]);
}

// A change: the POST, then the sections that it changed read again, then what happened.
// True when it was made.
async function change(path, body, done, reload) {
  let reply;
  try {
    reply = await api(path, { body });
  } catch (error) {
    showError(error);
    return false;
  }
  await Promise.all(reload.map((load) => load()));
  showMessage(reply.operation, done, true);
  return true;
}

async function runStoreQuery(event) {
  event.preventDefault();
  const form = new FormData($('#store-query'));
  const params = Object.fromEntries(['collection', 'key', 'query', 'projection']
    .map((name) => [name, String(form.get(name) || '').trim()]));
  try {
    const items = await api('/api/query', { params });
    $('#store-summary').textContent =
      `${items.length} ${items.length === 1 ? 'item' : 'items'} in ${params.collection}`;
    $('#store-items').replaceChildren(...items.map((item) => el('div', { className: 'item' }, [
      el('strong', { text: item.key }),
      el('pre', { text: JSON.stringify(item.value, null, 2) }),
    ])));
  } catch (error) {
    $('#store-summary').textContent = '';
    $('#store-items').replaceChildren();
    showError(error);
  }
}

function reloadUpdatesShown() {
  return Promise.all((model.shownProducts || []).map((product) => {
    const pager = products.updatePagers.get(upiOf(product));
    if (pager) pager.reset();
    return loadUpdates(product);
  }));
}

document.addEventListener('DOMContentLoaded', () => {
  if (!kToken) {
    showMessage('', 'This page needs its access token: open the address that ' +
      '\'DvKelvane ui\' printed.', false);
  }
  $('#refresh').addEventListener('click', refreshAll);
  $('#message-close').addEventListener('click', () => { $('#message').hidden = true; });
  $('#include-5').addEventListener('change', reloadUpdatesShown);
  $('#include-7').addEventListener('change', reloadUpdatesShown);
  $('#asset-filter').addEventListener('submit', (event) => {
    event.preventDefault();
    const form = new FormData(event.target);
    for (const name of ['type', 'state', 'search']) {
      assets.filter[name] = String(form.get(name) || '').trim();
    }
    assets.pager.size = Number(form.get('size')) || 100;
    assets.pager.reset();
    loadAssets();
  });
  $('#add-product').addEventListener('submit', (event) => {
    event.preventDefault();
    const form = new FormData(event.target);
    const product = Object.fromEntries(['upiPart1', 'upiPart2', 'upiPart3', 'upiPart4']
      .map((name) => [name, String(form.get(name) || '')]));
    change('/api/products/add', product, `Added product ${upiOf(product)}.`,
      [loadOverview, loadProducts]).then((made) => {
      if (made) event.target.reset();
    });
  });
  $('#store-query').addEventListener('submit', runStoreQuery);
  refreshAll();
});
