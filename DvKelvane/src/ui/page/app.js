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

function showError(error) {
  if (error instanceof ApiError) {
    showMessage(error.operation,
      error.reason && !error.message.includes(error.reason)
        ? `${error.reason}\n${error.message}` : error.message, false);
  } else {
    showMessage('', String(error && error.message ? error.message : error), false);
  }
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

// Everything the page shows, asked for again after each change.
const model = { products: [], allAssets: [], updates: new Map(), critical: 0 };

async function loadVersions() {
  try {
    const v = await api('/api/version');
    $('#versions').textContent =
      `library ${v.clientVersion} · service ${v.serviceVersion} · store ${v.sdsGuid}`;
  } catch (error) {
    $('#versions').textContent = 'The service does not answer.';
    throw error;
  }
}

async function loadProducts() {
  model.products = await api('/api/products');
  const include = includeTypes();
  model.updates = new Map();
  let critical = 0;
  for (const product of model.products) {
    const params = { ...product, include };
    delete params.upi;
    const updates = await api('/api/updates', { params });
    model.updates.set(upiOf(product), updates);
    // The overview counts every type: updates in state 14 or -1 (applied or withdrawn) are
    // the ones that the update details never list.
    const all = include === '5,7' ? updates : await api('/api/updates', {
      params: { ...params, include: '5,7' },
    });
    critical += all.filter((u) => u.severity.toLowerCase() === 'critical').length;
  }
  model.critical = critical;
}

async function loadAllAssets() {
  model.allAssets = await api('/api/assets');
}

function assetState(type, id) {
  const asset = model.allAssets.find((a) => a.type === type && a.id === id);
  return asset ? asset.state : '';
}

function renderOverview() {
  $('#count-products').textContent = String(model.products.length);
  $('#count-assets').textContent = String(model.allAssets.length);
  const byState = new Map();
  for (const asset of model.allAssets) byState.set(asset.state, (byState.get(asset.state) || 0) + 1);
  const list = $('#assets-by-state');
  list.replaceChildren(...[...byState.entries()]
    .sort(([a], [b]) => a.localeCompare(b, undefined, { numeric: true }))
    .map(([state, count]) => el('li', { text: `state ${state === '' ? '(none)' : state}: ${count}` })));
  $('#count-critical').textContent = String(model.critical);
}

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
    el('td', { className: 'state', text: assetState(update.type, update.id) }),
    file,
    el('td', {}, update.relNotesUrl ? [notesLink(update.relNotesUrl)] : []),
  ]);
}

function renderProducts() {
  const list = $('#product-list');
  if (!model.products.length) {
    list.replaceChildren(el('p', { className: 'muted', text: 'No products are stored.' }));
    return;
  }
  list.replaceChildren(...model.products.map((product) => {
    const upi = upiOf(product);
    const updates = model.updates.get(upi) || [];
    const remove = el('button', {
      className: 'danger', text: 'Remove product',
      attributes: { type: 'button', title: 'Removes the product and its assets of type 5' },
    });
    remove.addEventListener('click', () => change('/api/products/remove', {
      upiPart1: product.upiPart1, upiPart2: product.upiPart2, upiPart3: product.upiPart3,
    }, `Removed ${upi} and its assets of type 5.`));
    const table = updates.length
      ? el('div', { className: 'table-wrap' }, [el('table', { className: 'updates' }, [
        el('thead', {}, [el('tr', {}, ['Update', 'Severity', 'Released', 'State', 'First file',
          'Notes'].map((title) => el('th', { text: title })))]),
        el('tbody', {}, updates.map(updateRow)),
      ])])
      : el('p', { className: 'none muted', text: 'No updates listed.' });
    return el('article', { className: 'product', attributes: { 'data-upi': upi } }, [
      el('div', { className: 'product-head' }, [el('h3', { text: upi }), remove]),
      table,
    ]);
  }));
}

async function loadAssetTable() {
  const filter = new FormData($('#asset-filter'));
  const assets = await api('/api/assets', {
    params: { type: filter.get('type'), state: filter.get('state') },
  });
  const body = $('#asset-table tbody');
  if (!assets.length) {
    body.replaceChildren(el('tr', {}, [el('td', {
      className: 'muted', text: 'No assets match.', attributes: { colspan: '6' },
    })]));
    return;
  }
  body.replaceChildren(...assets.map((asset) => {
    const key = `${asset.type}&${asset.id}`;
    const input = el('input', {
      attributes: { value: asset.state, 'aria-label': `State of ${key}`, size: '5' },
    });
    const set = el('button', { className: 'quiet', text: 'Set', attributes: { type: 'button' } });
    set.addEventListener('click', () => change('/api/assets/state',
      { type: asset.type, id: asset.id, state: input.value },
      `Set the state of ${key} to ${input.value}.`));
    const remove = el('button', {
      className: 'danger', text: 'Remove', attributes: { type: 'button' },
    });
    remove.addEventListener('click', () => change('/api/assets/remove',
      { type: asset.type, id: asset.id }, `Removed asset ${key}.`));
    const doc = asset.document;
    return el('tr', { attributes: { 'data-key': key } }, [
      el('td', { text: asset.type }),
      el('td', { text: asset.id }),
      el('td', { text: memberText(doc, 'displayName') || memberText(doc, 'name') }),
      el('td', { text: memberText(doc, 'upi') }),
      el('td', { className: 'state-cell' }, [input, ' ', set]),
      el('td', { className: 'actions' }, [remove]),
    ]);
  }));
}

async function refreshAll() {
  const steps = [
    loadVersions(),
    loadAllAssets().then(loadProducts).then(() => { renderOverview(); renderProducts(); }),
    loadAssetTable(),
  ];
  const results = await Promise.allSettled(steps);
  const failed = results.find((r) => r.status === 'rejected');
  if (failed) showError(failed.reason);
}

// A change: the POST, then everything shown again, then what happened. True when it was
// made.
async function change(path, body, done) {
  try {
    const reply = await api(path, { body });
    await refreshAll();
    showMessage(reply.operation, done, true);
    return true;
  } catch (error) {
    showError(error);
    return false;
  }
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

document.addEventListener('DOMContentLoaded', () => {
  $('#refresh').addEventListener('click', refreshAll);
  $('#message-close').addEventListener('click', () => { $('#message').hidden = true; });
  $('#include-5').addEventListener('change', refreshAll);
  $('#include-7').addEventListener('change', refreshAll);
  $('#asset-filter').addEventListener('submit', (event) => {
    event.preventDefault();
    loadAssetTable().catch(showError);
  });
  $('#add-product').addEventListener('submit', (event) => {
    event.preventDefault();
    const form = new FormData(event.target);
    const product = Object.fromEntries(['upiPart1', 'upiPart2', 'upiPart3', 'upiPart4']
      .map((name) => [name, String(form.get(name) || '')]));
    change('/api/products/add', product, `Added product ${upiOf(product)}.`).then((made) => {
      if (made) event.target.reset();
    });
  });
  $('#store-query').addEventListener('submit', runStoreQuery);
  refreshAll();
});
