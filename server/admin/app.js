// Quillet admin page. Talks to the server only through its public JSON API.
//
// Every title, name, tag and path shown here comes from music files and cannot be trusted, so all
// content is built as elements and text nodes, never parsed as markup; styles are set as style
// properties because the security policy forbids inline style attributes.
'use strict';

const TABS = ['overview', 'albums', 'dups', 'settings'];
const LOCALE = 'zh-TW';
const PAGE_SIZE = 100;
const IDLE_POLL_MS = 10000;
const SCAN_POLL_MS = 1500;
const DUPS_MAX_AGE_MS = 60000;
const TOAST_MS = 3500;

const ISSUE_CHIPS = [
  ['', '全部'],
  ['any', '需要處理'],
  ['cover', '沒封面'],
  ['year', '沒年份'],
  ['label', '沒廠牌'],
  ['genre', '沒類型'],
  ['incomplete', 'tag 不完整'],
  ['damaged', '檔案損壞'],
  ['unavailable', '找不到檔案'],
];

const FIELDS = [
  ['title', '曲名'],
  ['artists', '曲目藝人'],
  ['trackNo', '曲序'],
  ['discNo', '碟號'],
  ['album', '專輯'],
  ['albumArtist', '專輯藝人'],
  ['year', '年份'],
  ['genres', '類型'],
  ['label', '廠牌'],
];
const FIELD_LABELS = new Map([...FIELDS, ['cover', '封面']]);

const DUP_KINDS = [
  ['split', '拆分', 'bad',
    '同一個資料夾因為 tag 不一致被拆成好幾張專輯。修正 tag 後重新掃描即可。'],
  ['copy', '複本', 'warn',
    '同一張專輯出現在不同資料夾，音質與曲數都相同。'],
  ['version', '不同版本', 'neutral',
    '名稱相同，但音質、曲數或版本不同。通常不需要處理。'],
];

const state = {
  tab: 'overview',
  info: null,
  status: null,
  dups: null,
  dupsAt: 0,
  dupKind: '',
  issue: '',
  q: '',
  albums: {rows: [], total: 0, loading: false},
};

// The album drawer's own state; null while closed.
let drawer = null;

// ---------------------------------------------------------------------------------------------
// Building elements

// el('div', {className, text, title, on: {click}, ...attributes}, ...children). Children that are
// strings or numbers become text nodes.
function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'className') node.className = value;
    else if (key === 'text') node.textContent = String(value);
    else if (key === 'on') for (const [type, fn] of Object.entries(value)) node.addEventListener(type, fn);
    else if (key === 'disabled' || key === 'checked' || key === 'hidden') node[key] = Boolean(value);
    else if (key === 'value') node.value = value;
    else node.setAttribute(key, value === true ? '' : String(value));
  }
  append(node, children);
  return node;
}

function append(node, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

function replace(node, ...children) {
  node.replaceChildren();
  return append(node, children);
}

function pill(text, tone) {
  return el('span', {className: tone ? `pill pill-${tone}` : 'pill', text});
}

function note(text, tone) {
  return el('p', {className: tone ? `note note-${tone}` : 'note', text});
}

function card(title, ...children) {
  return el('section', {className: 'card'}, title ? el('h2', {text: title}) : null, ...children);
}

function table(headers, rows, className) {
  return el('div', {className: 'table-wrap'},
    el('table', {className: className || ''},
      el('thead', {}, el('tr', {}, headers.map((h) => el('th', {text: h})))),
      el('tbody', {}, rows)));
}

function coverUrl(hash, size) {
  return `/api/artwork/${encodeURIComponent(hash)}?size=${size}`;
}

function cover(hash, size, className) {
  if (!hash) return el('div', {className: `${className} cover-none`, text: '無封面'});
  return el('img', {className, src: coverUrl(hash, size), alt: '', loading: 'lazy', decoding: 'async'});
}

function $(id) {
  return document.getElementById(id);
}

// ---------------------------------------------------------------------------------------------
// Formatting

function fmtCount(n) {
  return Number(n || 0).toLocaleString(LOCALE);
}

function fmtSize(bytes) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let value = Number(bytes || 0);
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(value)} ${units[0]}`;
  return `${value < 100 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

function fmtTime(unix) {
  if (unix === null || unix === undefined) return '—';
  return new Date(unix * 1000).toLocaleString(LOCALE, {hour12: false});
}

function fmtAgo(unix) {
  if (unix === null || unix === undefined) return '—';
  const secs = Math.max(0, Math.floor(Date.now() / 1000 - unix));
  if (secs < 60) return '剛剛';
  if (secs < 3600) return `${Math.floor(secs / 60)} 分鐘前`;
  if (secs < 86400) return `${Math.floor(secs / 3600)} 小時前`;
  return `${Math.floor(secs / 86400)} 天前`;
}

function fmtUptime(secs) {
  const s = Math.max(0, Math.floor(Number(secs || 0)));
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (d >= 1) return `${d} 天 ${h} 小時`;
  if (h >= 1) return `${h} 小時 ${m} 分`;
  return `${m} 分鐘`;
}

function fmtDuration(ms) {
  const total = Math.round(Number(ms || 0) / 1000);
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

function fmtSeconds(ms) {
  const secs = Number(ms || 0) / 1000;
  return `${secs.toLocaleString(LOCALE, {minimumFractionDigits: 1, maximumFractionDigits: 1})} 秒`;
}

function joinDot(parts) {
  return parts.filter((p) => p !== null && p !== undefined && p !== '').join(' · ');
}

function folderText(folder) {
  return folder ? folder : '（根目錄）';
}

// ---------------------------------------------------------------------------------------------
// Calling the API

async function api(path, options) {
  const init = {method: (options && options.method) || 'GET', headers: {}};
  if (options && 'body' in options) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(options.body);
  }
  let response;
  let text;
  try {
    response = await fetch(path, init);
    text = await response.text();
  } catch (e) {
    throw new Error('連不上伺服器');
  }
  if (!response.ok) {
    let message = response.statusText || String(response.status);
    try {
      const body = JSON.parse(text);
      if (body && typeof body.error === 'string') message = body.error;
    } catch (e) {
      // Not JSON: the status text stands.
    }
    throw new Error(message);
  }
  if (text === '') return null;
  return JSON.parse(text);
}

function errorText(e) {
  return e && e.message ? e.message : String(e);
}

// ---------------------------------------------------------------------------------------------
// Toast and banner

let toastTimer = null;

function toast(message) {
  const node = $('toast');
  node.textContent = message;
  node.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    node.hidden = true;
  }, TOAST_MS);
}

function showBanner(message) {
  const node = $('banner');
  node.textContent = message;
  node.hidden = false;
}

function hideBanner() {
  $('banner').hidden = true;
}

// ---------------------------------------------------------------------------------------------
// Tabs

function tabFromHash() {
  const name = location.hash.replace(/^#/, '');
  return TABS.includes(name) ? name : 'overview';
}

function showTab(tab) {
  state.tab = tab;
  if (location.hash !== `#${tab}`) history.replaceState(null, '', `#${tab}`);
  for (const button of document.querySelectorAll('.tab')) {
    const active = button.dataset.tab === tab;
    button.classList.toggle('active', active);
    button.setAttribute('aria-selected', active ? 'true' : 'false');
  }
  for (const name of TABS) $(`panel-${name}`).hidden = name !== tab;
  if (tab === 'overview') renderOverview();
  else if (tab === 'settings') renderSettings();
  else if (tab === 'albums') {
    renderAlbums();
    loadAlbums(true);
  } else if (tab === 'dups') {
    renderDups();
    loadDups(true);
  }
}

// ---------------------------------------------------------------------------------------------
// Refresh and polling

let pollTimer = null;
let refreshing = null;
let refreshAgain = false;

function scanRunning() {
  return Boolean(state.status && state.status.scan);
}

function refresh() {
  // One refresh at a time; asking for one while another runs runs one more afterwards, so a
  // change made meanwhile (a saved key, a started scan) is read back.
  if (refreshing) {
    refreshAgain = true;
    return refreshing;
  }
  refreshing = (async () => {
    do {
      refreshAgain = false;
      await doRefresh();
    } while (refreshAgain);
    refreshing = null;
  })();
  return refreshing;
}

async function doRefresh() {
  clearTimeout(pollTimer);
  try {
    const [info, status] = await Promise.all([api('/api/info'), api('/api/admin/status')]);
    state.info = info;
    state.status = status;
    hideBanner();
    const mode = info.mode === 'nas' ? 'NAS' : '本機';
    const folders = (info.sources || []).length;
    $('brand-line').textContent = `${info.name} · ${mode} · v${info.version} · ${folders} 個音樂資料夾`;
    document.title = `${info.name} · Quillet 管理`;
  } catch (e) {
    showBanner(`無法連到伺服器：${errorText(e)}。稍後會自動重試。`);
  }
  if (state.tab === 'overview') {
    renderOverview();
    if (!state.dups || Date.now() - state.dupsAt > DUPS_MAX_AGE_MS) {
      loadDups(false).then(() => {
        if (state.tab === 'overview') renderOverview();
      });
    }
  } else if (state.tab === 'settings') {
    renderSettings();
  }
  schedulePoll();
}

function schedulePoll() {
  clearTimeout(pollTimer);
  pollTimer = setTimeout(() => {
    if (document.hidden) schedulePoll();
    else refresh();
  }, scanRunning() ? SCAN_POLL_MS : IDLE_POLL_MS);
}

// ---------------------------------------------------------------------------------------------
// Duplicate report

let dupsLoading = null;

function loadDups(fromTab) {
  if (!dupsLoading) {
    dupsLoading = api('/api/admin/duplicates')
      .then((report) => {
        state.dups = report;
        state.dupsAt = Date.now();
      })
      .catch((e) => {
        toast(`讀取重複專輯失敗：${errorText(e)}`);
      })
      .finally(() => {
        dupsLoading = null;
      });
  }
  if (fromTab) {
    return dupsLoading.then(() => {
      if (state.tab === 'dups') renderDups();
    });
  }
  return dupsLoading;
}

// ---------------------------------------------------------------------------------------------
// Overview

function sourceById(id) {
  return ((state.info && state.info.sources) || []).find((s) => s.id === id);
}

function startScan(full) {
  api(full ? '/api/library/rescan?full=true' : '/api/library/rescan', {method: 'POST'})
    .then(() => {
      toast(full ? '已開始完整重掃' : '已開始掃描');
      setTimeout(refresh, 600);
    })
    .catch((e) => toast(`無法開始掃描：${errorText(e)}`));
}

function scanCard() {
  const scan = state.status && state.status.scan;
  const body = [];
  if (scan) {
    const source = sourceById(scan.sourceId);
    body.push(el('div', {className: 'scan-line'},
      el('span', {className: 'spinner', 'aria-hidden': 'true'}),
      el('strong', {text: scan.full ? '完整重掃中' : '掃描中'}),
      el('span', {className: 'mono scan-root', text: source ? source.root : ''})));
    if (scan.toRead > 0) {
      const pct = Math.min(100, Math.round((scan.done / scan.toRead) * 100));
      const bar = el('div', {className: 'progress-fill'});
      bar.style.width = `${pct}%`;
      body.push(el('div', {className: 'progress'}, bar));
      body.push(el('div', {className: 'scan-count',
        text: `${fmtCount(scan.done)} / ${fmtCount(scan.toRead)} 個檔案（${pct}%）`}));
    } else {
      body.push(el('div', {className: 'progress progress-moving'}, el('div', {className: 'progress-fill'})));
      body.push(el('div', {className: 'scan-count', text: '正在走訪資料夾…'}));
    }
  } else {
    body.push(el('div', {className: 'scan-line'}, pill('閒置', 'good')));
    body.push(note('資料夾停止變動 5 秒後會自動掃描，每晚 03:00 也會再掃一次。'));
  }
  body.push(el('div', {className: 'actions'},
    el('button', {type: 'button', className: 'primary', text: '立即掃描', disabled: Boolean(scan),
      on: {click: () => startScan(false)}}),
    el('button', {type: 'button', text: '完整重掃', disabled: Boolean(scan),
      on: {click: () => startScan(true)}})));
  body.push(note('掃描只會讀取檔案，不會改動任何音樂檔案。'));
  return card('掃描', body);
}

function lastScanCell(source, summary) {
  if (summary) {
    return el('td', {title: fmtTime(summary.finishedAt)},
      fmtAgo(summary.finishedAt), summary.full ? '（完整）' : '');
  }
  if (source.lastScanAt !== null && source.lastScanAt !== undefined) {
    return el('td', {title: fmtTime(source.lastScanAt), text: fmtAgo(source.lastScanAt)});
  }
  return el('td', {text: '啟動後尚未掃描'});
}

function sourcesCard() {
  const sources = (state.info && state.info.sources) || [];
  const lastScans = (state.status && state.status.lastScans) || [];
  const rows = sources.map((source) => {
    const summary = lastScans.find((s) => s.report && s.report.sourceId === source.id);
    const report = summary ? summary.report : null;
    const count = (key, alert) => {
      if (!report) return el('td', {className: 'num', text: '—'});
      const value = Number(report[key] || 0);
      return el('td', {className: alert && value > 0 ? 'num bad-text' : 'num', text: fmtCount(value)});
    };
    return el('tr', {},
      el('td', {className: 'mono', text: source.root}),
      el('td', {}, source.online ? pill('在線', 'good') : pill('離線／讀不到', 'bad')),
      el('td', {text: source.writable ? '可寫入' : '唯讀'}),
      lastScanCell(source, summary),
      count('filesSeen'), count('added'), count('updated'), count('moved'),
      count('missing', true), count('failed', true),
      el('td', {className: 'num', text: report ? fmtSeconds(report.durationMs) : '—'}));
  });
  return card('音樂資料夾', table(
    ['資料夾', '狀態', '可寫入', '上次掃描', '檔案', '新增', '更新', '搬移', '遺失', '失敗', '耗時'],
    rows));
}

function figure(value, label, options) {
  const opts = options || {};
  const attrs = {className: `figure${opts.tone ? ` figure-${opts.tone}` : ''}${opts.onClick ? ' clickable' : ''}`};
  if (opts.onClick) {
    attrs.role = 'button';
    attrs.tabindex = '0';
    attrs.on = {
      click: opts.onClick,
      keydown: (event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          opts.onClick();
        }
      },
    };
  }
  return el('div', attrs, el('div', {className: 'figure-value', text: value}),
    el('div', {className: 'figure-label', text: label}));
}

function libraryCard() {
  const h = (state.status && state.status.health) || {};
  const uptime = state.status ? fmtUptime(state.status.uptimeSecs) : '—';
  return card('音樂庫', el('div', {className: 'figures'},
    figure(fmtCount(h.tracks), '曲目'),
    figure(fmtCount(h.albums), '專輯'),
    figure(fmtCount(h.artists), '藝人'),
    figure(fmtSize(h.musicBytes), '音樂檔案大小'),
    figure(fmtSize(h.databaseBytes), '資料庫大小'),
    figure(uptime, '伺服器已執行')));
}

function openAlbumsWith(issue) {
  state.issue = issue;
  state.q = '';
  showTab('albums');
}

function duplicateCount(report) {
  const groups = (report.groups || []).filter((g) => g.kind !== 'version').length;
  return groups + Number(report.fileGroupsTotal || 0);
}

function needsCard() {
  const h = (state.status && state.status.health) || {};
  const issues = [
    ['incomplete', h.tagsIncomplete, '標題／藝人／專輯不完整的曲目'],
    ['damaged', h.metadataDamaged, '無法編輯的檔案（ID3 開頭或損壞）'],
    ['unavailable', h.unavailableTracks, '找不到檔案的曲目'],
    ['cover', h.albumsWithoutCover, '沒有封面的專輯'],
    ['year', h.albumsWithoutYear, '沒有年份的專輯'],
    ['label', h.albumsWithoutLabel, '沒有廠牌的專輯'],
    ['genre', h.tracksWithoutGenre, '沒有類型的曲目'],
  ];
  const figures = issues.map(([issue, value, label]) =>
    figure(fmtCount(value), label, {tone: Number(value || 0) > 0 ? 'warn' : 'good',
      onClick: () => openAlbumsWith(issue)}));
  if (state.dups) {
    const n = duplicateCount(state.dups);
    figures.push(figure(fmtCount(n), '重複項目（相同檔案、拆分或複本專輯）',
      {tone: n > 0 ? 'warn' : 'good', onClick: () => showTab('dups')}));
  } else {
    figures.push(figure('…', '可能重複的專輯組', {onClick: () => showTab('dups')}));
  }
  return card('需要處理', el('div', {className: 'figures'}, figures));
}

function renderOverview() {
  if (state.tab !== 'overview') return;
  replace($('panel-overview'), scanCard(), sourcesCard(), libraryCard(), needsCard());
}

// ---------------------------------------------------------------------------------------------
// Album check

const albumsView = {};
let albumSeq = 0;
let searchTimer = null;

function renderAlbums() {
  const chips = el('div', {className: 'chips'}, ISSUE_CHIPS.map(([issue, label]) =>
    el('button', {type: 'button', className: issue === state.issue ? 'chip active' : 'chip', text: label,
      'data-issue': issue, on: {click: () => {
        state.issue = issue;
        renderAlbums();
        loadAlbums(true);
      }}})));
  const search = el('input', {type: 'search', className: 'search', placeholder: '搜尋專輯、藝人或資料夾',
    value: state.q, 'aria-label': '搜尋專輯、藝人或資料夾', on: {input: (event) => {
      state.q = event.target.value;
      clearTimeout(searchTimer);
      searchTimer = setTimeout(() => loadAlbums(true), 300);
    }}});
  albumsView.count = el('div', {className: 'count-line'});
  albumsView.list = el('div', {className: 'album-list'});
  albumsView.more = el('div', {className: 'more'});
  replace($('panel-albums'), el('div', {className: 'toolbar'}, chips, search),
    albumsView.count, albumsView.list, albumsView.more);
  renderAlbumList();
}

async function loadAlbums(reset) {
  const seq = ++albumSeq;
  const albums = state.albums;
  const offset = reset ? 0 : albums.rows.length;
  albums.loading = true;
  renderAlbumCount();
  const query = new URLSearchParams({issue: state.issue, q: state.q, offset: String(offset),
    limit: String(PAGE_SIZE)});
  try {
    const page = await api(`/api/admin/albums?${query}`);
    if (seq !== albumSeq) return;
    albums.rows = reset ? page.items : albums.rows.concat(page.items);
    albums.total = page.total;
  } catch (e) {
    if (seq !== albumSeq) return;
    toast(`讀取專輯清單失敗：${errorText(e)}`);
  }
  albums.loading = false;
  renderAlbumList();
}

function renderAlbumCount() {
  if (!albumsView.count) return;
  albumsView.count.textContent = state.albums.loading ? '讀取中…' : `${fmtCount(state.albums.total)} 張專輯`;
}

function albumRow(row) {
  const flags = [];
  if (!row.artwork) flags.push(pill('沒封面', 'warn'));
  if (row.year === null || row.year === undefined) flags.push(pill('沒年份', 'warn'));
  if (row.tracksWithoutGenre > 0) flags.push(pill('沒類型', 'warn'));
  if (row.tagsIncomplete > 0) flags.push(pill('tag 不完整', 'warn'));
  if (row.metadataDamaged > 0) flags.push(pill('損壞', 'bad'));
  if (row.unavailable > 0) flags.push(pill('找不到檔案', 'bad'));
  const open = () => openDrawer(row.id);
  return el('div', {className: 'album-row', role: 'button', tabindex: '0', 'data-album-id': row.id,
    on: {click: open, keydown: (event) => {
      if (event.key === 'Enter') open();
    }}},
  cover(row.artwork, 150, 'cover-small'),
  el('div', {className: 'album-main'},
    el('div', {className: 'album-title', text: row.title}),
    el('div', {className: 'album-folder mono', text: folderText(row.folder)})),
  el('div', {className: 'album-artist', text: joinDot([row.artist || '—', row.year, row.label])}),
  el('div', {className: 'album-quality', text: `${row.trackCount} 首 · ${row.quality}`}),
  el('div', {className: 'album-flags'}, flags));
}

function renderAlbumList() {
  if (!albumsView.list) return;
  const albums = state.albums;
  renderAlbumCount();
  if (albums.rows.length === 0 && !albums.loading) {
    replace(albumsView.list, el('div', {className: 'empty',
      text: state.issue || state.q ? '沒有符合的專輯。' : '還沒有專輯。'}));
  } else {
    replace(albumsView.list, albums.rows.map(albumRow));
  }
  const left = albums.total - albums.rows.length;
  if (left > 0) {
    replace(albumsView.more, el('button', {type: 'button', text: `再顯示 ${Math.min(PAGE_SIZE, left)} 張`,
      disabled: albums.loading, on: {click: () => loadAlbums(false)}}));
  } else {
    replace(albumsView.more);
  }
}

// ---------------------------------------------------------------------------------------------
// Album drawer

function openDrawer(id) {
  drawer = {
    id,
    detail: null,
    match: null,
    selected: null,
    fields: new Set(FIELDS.map(([key]) => key)),
    onlyMissing: false,
    cover: false,
    result: null,
    busy: null,
  };
  const mine = drawer;
  $('drawer').hidden = false;
  document.body.classList.add('drawer-open');
  replace($('drawer-body'), el('div', {className: 'loading', text: '讀取中…'}));
  api(`/api/albums/${encodeURIComponent(id)}`)
    .then((detail) => {
      if (drawer !== mine) return;
      mine.detail = detail;
      mine.cover = !detail.album.artwork;
      renderDrawer();
    })
    .catch((e) => {
      if (drawer !== mine) return;
      toast(`讀取專輯失敗：${errorText(e)}`);
      closeDrawer();
    });
}

function closeDrawer() {
  drawer = null;
  $('drawer').hidden = true;
  document.body.classList.remove('drawer-open');
  $('drawer-body').replaceChildren();
}

function anyWritable() {
  return ((state.info && state.info.sources) || []).some((s) => s.writable);
}

// Runs one drawer call with its busy mark; the drawer's call buttons are disabled meanwhile.
async function drawerCall(busy, call, prefix, onResult) {
  const mine = drawer;
  mine.busy = busy;
  renderDrawer();
  try {
    const value = await call();
    if (drawer === mine) onResult(value);
  } catch (e) {
    toast(`${prefix}${errorText(e)}`);
  }
  if (drawer === mine) {
    mine.busy = null;
    renderDrawer();
  }
}

function runMatch() {
  drawerCall('match', () => api(`/api/albums/${encodeURIComponent(drawer.id)}/match`), '搜尋失敗：',
    (match) => {
      drawer.match = match;
      const candidates = (match && match.candidates) || [];
      drawer.selected = candidates.length ? candidates[0].id : null;
      drawer.result = null;
    });
}

function enrichBody(dryRun) {
  const all = drawer.fields.size === FIELDS.length;
  return {
    releaseId: drawer.selected,
    dryRun,
    cover: drawer.cover,
    onlyMissing: drawer.onlyMissing,
    fields: all ? null : FIELDS.map(([key]) => key).filter((key) => drawer.fields.has(key)),
  };
}

function runEnrich(dryRun) {
  if (!dryRun && !window.confirm('把預覽的內容寫進音樂檔案？音訊不會被改動，之後可還原。')) return;
  const path = `/api/albums/${encodeURIComponent(drawer.id)}/enrich`;
  const body = enrichBody(dryRun);
  drawerCall(dryRun ? 'preview' : 'write', () => api(path, {method: 'POST', body}),
    dryRun ? '預覽失敗：' : '寫入失敗：', (result) => {
      drawer.result = result;
      if (!dryRun) {
        toast('已寫入');
        setTimeout(() => {
          if (state.tab === 'albums') loadAlbums(true);
          refresh();
        }, 1500);
      }
    });
}

function canWrite() {
  const result = drawer.result;
  return !drawer.busy && anyWritable() && Boolean(result) && result.dryRun === true &&
    (result.results || []).some((r) => r.status === 'changed' && !r.message);
}

function clearResult() {
  drawer.result = null;
  renderDrawer();
}

function drawerHead(album) {
  const pills = [pill(`${album.trackCount} 首`)];
  if (album.maxBitsPerSample && album.maxSampleRate) {
    pills.push(pill(`${album.maxBitsPerSample}/${album.maxSampleRate / 1000}`));
  }
  pills.push(pill(`專輯 ID ${album.id}`));
  return el('div', {className: 'drawer-head'},
    cover(album.artwork, 300, 'cover-large'),
    el('div', {},
      el('h2', {className: 'drawer-title', text: album.title}),
      el('div', {className: 'muted', text: joinDot([album.artist ? album.artist.name : null, album.year,
        album.label])}),
      el('div', {className: 'pills'}, pills)));
}

function trackTable(tracks) {
  const multiDisc = tracks.some((t) => Number(t.discNo || 0) > 1);
  const rows = tracks.map((t) => {
    const number = t.trackNo === null || t.trackNo === undefined ? '' : String(t.trackNo);
    const flags = [];
    if (t.tagsIncomplete) flags.push(pill('不完整', 'warn'));
    if (t.metadataDamaged) flags.push(pill('損壞', 'bad'));
    if (t.available === false) flags.push(pill('找不到', 'bad'));
    return el('tr', {},
      el('td', {className: 'num', text: multiDisc ? `${t.discNo ?? ''}-${number}` : number}),
      el('td', {}, el('span', {text: t.title}), flags.length ? [' ', flags] : null),
      el('td', {text: t.artist}),
      el('td', {text: t.year ?? ''}),
      el('td', {text: (t.genres || []).join('、')}),
      el('td', {className: 'num', text: fmtDuration(t.durationMs)}),
      el('td', {className: 'mono', text: t.fileName}));
  });
  return table(['#', '曲名', '藝人', '年份', '類型', '長度', '檔案'], rows, 'tracks');
}

function candidateCard(c) {
  const tracks = Number(c.discCount || 0) > 1 ? `${c.trackCount} 首／${c.discCount} 碟` : `${c.trackCount} 首`;
  const score = Math.round(Number(c.score || 0) * 100);
  const link = c.url ? el('a', {href: c.url, target: '_blank', rel: 'noopener noreferrer',
    referrerpolicy: 'no-referrer', text: 'MusicBrainz ↗', on: {click: (event) => event.stopPropagation()}}) :
    null;
  const selected = drawer.selected === c.id;
  return el('div', {className: selected ? 'candidate selected' : 'candidate', role: 'button', tabindex: '0',
    on: {click: () => {
      if (drawer.busy || drawer.selected === c.id) return;
      drawer.selected = c.id;
      clearResult();
    }}},
  el('div', {className: 'candidate-main'},
    el('div', {className: 'candidate-title', text: c.title}),
    el('div', {className: 'muted', text: c.artist}),
    el('div', {className: 'muted small', text: joinDot([c.date, c.country, c.label, c.catalogNumber, tracks])}),
    el('div', {className: 'pills'},
      c.source === 'fingerprint' ? pill(`聲音辨識 ${c.recognizedTracks} 首`, 'good') : pill('名稱比對'),
      link)),
  el('div', {className: Number(c.score || 0) >= 0.8 ? 'score score-high' : 'score', text: `${score}%`}));
}

function optionsBlock(album) {
  const box = (checked, label, onChange) => el('label', {className: 'check'},
    el('input', {type: 'checkbox', checked, disabled: Boolean(drawer.busy), on: {change: (event) => {
      onChange(event.target.checked);
      clearResult();
    }}}), label);
  const fields = FIELDS.map(([key, label]) => {
    const node = box(drawer.fields.has(key), label, (on) => {
      if (on) drawer.fields.add(key);
      else drawer.fields.delete(key);
    });
    node.dataset.field = key;
    return node;
  });
  return el('div', {className: 'options'},
    el('h3', {text: '要補哪些'}),
    el('div', {className: 'field-grid'}, fields),
    box(drawer.onlyMissing, '只補空欄位（不改已有的值與封面）', (on) => {
      drawer.onlyMissing = on;
    }),
    box(drawer.cover, album.artwork ? '取代封面（Cover Art Archive 1200 px）' :
      '加入封面（Cover Art Archive 1200 px）', (on) => {
      drawer.cover = on;
    }));
}

function changeLine(change) {
  const label = FIELD_LABELS.get(change.field) || change.field;
  const before = change.old === null || change.old === undefined ? el('span', {className: 'muted', text: '（空）'}) :
    el('s', {text: change.old});
  const after = change.new === null || change.new === undefined ? el('span', {className: 'muted', text: '（移除）'}) :
    el('span', {className: 'new-value', text: change.new});
  return el('div', {className: 'change'}, label, '：', before, ' → ', after);
}

function resultBlock(result) {
  const results = result.results || [];
  const good = results.filter((r) => r.status === 'changed' && !r.message).length;
  const rest = results.length - good;
  const items = results.map((r) => {
    let tag;
    if (r.status === 'unchanged' && !r.message) tag = pill('不變');
    else if (r.status === 'error' || r.message) tag = pill('有問題', 'bad');
    else tag = pill(result.dryRun ? '將修改' : '已修改', 'good');
    return el('div', {className: 'result-track'},
      el('div', {}, el('strong', {text: r.title || '（無標題）'}), ' ', tag),
      r.message ? el('div', {className: 'bad-text', text: r.message}) : null,
      (r.changes || []).map(changeLine));
  });
  return el('div', {className: 'result'},
    el('h3', {text: result.dryRun ? '預覽：不會寫入' : '已寫入'}),
    note(result.dryRun ? `${good} 首會被修改，${rest} 首不變或有問題。` :
      `${good} 首已寫入。重新掃描後專輯頁會更新。`),
    items);
}

function enrichSection(album) {
  const parts = [el('h2', {text: '用 MusicBrainz 補資料'})];
  if (!anyWritable()) parts.push(note('音樂資料夾都是唯讀的：只能搜尋與預覽，無法寫入檔案。', 'bad'));
  if (!(state.status && state.status.acoustidKeySet)) {
    parts.push(note('尚未設定 AcoustID 金鑰，只會用名稱搜尋；金鑰可在「設定」分頁加入。'));
  }
  parts.push(el('div', {className: 'actions'},
    el('button', {type: 'button', className: 'primary', disabled: Boolean(drawer.busy),
      text: drawer.busy === 'match' ? '搜尋中（約 5–30 秒）…' : '搜尋這張專輯', on: {click: runMatch}})));
  parts.push(note('聲音辨識最多取 8 首、每首前 2 分鐘；MusicBrainz 每秒只接受一次查詢，請耐心等候。'));
  const match = drawer.match;
  if (match) {
    for (const text of match.notes || []) parts.push(note(text));
    if (Number(match.fingerprinted || 0) > 0) {
      parts.push(note(`聲音辨識：${match.recognized} / ${match.fingerprinted} 首認得`));
    }
    const candidates = match.candidates || [];
    if (candidates.length === 0) {
      parts.push(note('MusicBrainz 上找不到。可以先改專輯名稱或藝人再搜尋。', 'warn'));
    } else {
      parts.push(el('div', {className: 'candidates'}, candidates.map(candidateCard)));
    }
  }
  if (drawer.selected !== null) {
    parts.push(optionsBlock(album));
    parts.push(el('div', {className: 'actions'},
      el('button', {type: 'button', disabled: Boolean(drawer.busy),
        text: drawer.busy === 'preview' ? '預覽中…' : '預覽變更', on: {click: () => runEnrich(true)}}),
      el('button', {type: 'button', className: 'primary', disabled: !canWrite(),
        text: drawer.busy === 'write' ? '寫入中…' : '寫入檔案', on: {click: () => runEnrich(false)}})));
  }
  if (drawer.result) parts.push(resultBlock(drawer.result));
  return el('section', {className: 'enrich'}, parts);
}

function renderDrawer() {
  if (!drawer || !drawer.detail) return;
  const {album, tracks} = drawer.detail;
  replace($('drawer-body'), drawerHead(album), trackTable(tracks || []), enrichSection(album));
}

// ---------------------------------------------------------------------------------------------
// Duplicates

function fileGroupCard(group) {
  const files = group.files || [];
  const rows = files.map((f, i) => el('tr', {},
    el('td', {className: 'mono'}, f.path, i === 0 ? [' ', pill('最大／最前', 'good')] : null),
    el('td', {text: f.artist}),
    el('td', {text: f.album}),
    el('td', {text: f.quality}),
    el('td', {className: 'num', text: fmtSize(f.sizeBytes)})));
  return el('div', {className: 'group'},
    el('div', {className: 'group-head'},
      pill(`${files.length} 份相同`, 'warn'),
      el('strong', {text: files.length ? files[0].title : ''}),
      el('span', {className: 'muted', text: `多佔 ${fmtSize(group.wastedBytes)}`})),
    table(['檔案', '藝人', '專輯', '音質', '大小'], rows));
}

function albumGroupCard(group) {
  const kind = DUP_KINDS.find(([k]) => k === group.kind) || [group.kind, group.kind, 'neutral', ''];
  const members = group.members || [];
  const rows = members.map((m) => el('tr', {className: 'clickable', 'data-album-id': m.id,
    on: {click: () => openDrawer(m.id)}},
  el('td', {}, cover(m.artwork, 150, 'cover-tiny')),
  el('td', {text: m.title}),
  el('td', {text: m.artist ?? ''}),
  el('td', {text: m.year ?? ''}),
  el('td', {text: m.label ?? ''}),
  el('td', {className: 'num', text: m.trackCount}),
  el('td', {text: m.quality}),
  el('td', {className: 'num', text: fmtSize(m.sizeBytes)}),
  el('td', {className: 'mono'}, (m.folders || []).map((f) => el('div', {text: folderText(f)})))));
  return el('div', {className: 'group'},
    el('div', {className: 'group-head'},
      pill(kind[1], kind[2]),
      el('strong', {text: group.title}),
      el('span', {className: 'muted', text: `${members.length} 張`})),
    (group.differences || []).length ? note(group.differences.join('；')) : null,
    table(['', '專輯', '藝人', '年份', '廠牌', '曲數', '音質', '大小', '資料夾'], rows));
}

function renderDups() {
  if (state.tab !== 'dups') return;
  const panel = $('panel-dups');
  const report = state.dups;
  const intro = note('這裡只做檢查，不會合併或刪除任何東西。重複的檔案請用 NAS 自己的檔案管理刪除，再按「立即掃描」。');
  if (!report) {
    replace(panel, card(null, intro), el('div', {className: 'loading', text: '分析中…'}));
    return;
  }
  const fileGroups = report.fileGroups || [];
  const fileSection = [note(
    '音訊完全相同（FLAC 音訊 MD5 與長度都一樣）的檔案，不論檔名或 tag 為何。' +
    (fileGroups.length < Number(report.fileGroupsTotal || 0) ? `（只列出多佔空間最多的 ${fileGroups.length} 組）` : ''))];
  if (Number(report.fileGroupsTotal || 0) === 0) fileSection.push(note('沒有找到音訊完全相同的檔案。'));
  else fileSection.push(fileGroups.map(fileGroupCard));

  const groups = report.groups || [];
  const countOf = (kind) => groups.filter((g) => g.kind === kind).length;
  const legend = el('div', {className: 'legend'}, DUP_KINDS.map(([kind, label, tone, text]) =>
    el('div', {className: `legend-card legend-${tone}`},
      el('div', {}, pill(label, tone), ' ', el('strong', {text: fmtCount(countOf(kind))})),
      note(text))));
  const chips = el('div', {className: 'chips'}, [['', '全部', groups.length],
    ...DUP_KINDS.map(([kind, label]) => [kind, label, countOf(kind)])].map(([kind, label, n]) =>
    el('button', {type: 'button', className: kind === state.dupKind ? 'chip active' : 'chip',
      'data-kind': kind, text: `${label}（${fmtCount(n)}）`, on: {click: () => {
        state.dupKind = kind;
        renderDups();
        loadDups(true);
      }}})));
  const shown = groups.filter((g) => !state.dupKind || g.kind === state.dupKind);
  replace(panel,
    card(null, intro),
    card(`完全相同的檔案：${fmtCount(report.fileGroupsTotal)} 組，多佔 ${fmtSize(report.wastedBytes)}`,
      fileSection),
    card(`看起來像同一張的專輯：${fmtCount(groups.length)} 組、${fmtCount(report.albumsInvolved)} 張`,
      legend, chips,
      shown.length ? shown.map(albumGroupCard) : note('沒有符合的組。')));
}

// ---------------------------------------------------------------------------------------------
// Settings

const settingsView = {};

function saveKey() {
  const key = settingsView.input.value.trim();
  if (!key) {
    toast('請先貼上金鑰');
    return;
  }
  api('/api/settings', {method: 'PUT', body: {acoustidKey: key}})
    .then(() => {
      settingsView.input.value = '';
      toast('金鑰已儲存');
      refresh();
    })
    .catch((e) => toast(`儲存失敗：${errorText(e)}`));
}

function removeKey() {
  if (!window.confirm('移除 AcoustID 金鑰？之後只會用名稱搜尋。')) return;
  api('/api/settings', {method: 'PUT', body: {acoustidKey: null}})
    .then(() => {
      toast('已移除');
      refresh();
    })
    .catch((e) => toast(`移除失敗：${errorText(e)}`));
}

function buildSettings() {
  settingsView.pill = el('span');
  settingsView.input = el('input', {type: 'password', className: 'key-input', autocomplete: 'off',
    spellcheck: 'false', 'aria-label': 'AcoustID 金鑰'});
  settingsView.remove = el('button', {type: 'button', text: '移除', on: {click: removeKey}});
  settingsView.server = el('div', {className: 'rows'});
  // A form only so that Enter saves; it is never submitted.
  const form = el('form', {className: 'actions', on: {submit: (event) => {
    event.preventDefault();
    saveKey();
  }}}, settingsView.input, el('button', {type: 'submit', className: 'primary', text: '儲存'}),
  settingsView.remove);
  settingsView.root = el('div', {className: 'stack'},
    card(null, el('h2', {}, '補資料用的金鑰（AcoustID） ', settingsView.pill), form,
      note('有了金鑰，「搜尋這張專輯」也會用聲音辨識曲目，不只比對名稱。需要的是「應用程式金鑰」' +
        '（不是個人的提交金鑰），請在 acoustid.org 登入後於「Register an application」註冊取得。' +
        '金鑰存在伺服器的資料庫裡，這裡不會再顯示。')),
    card('這台伺服器', settingsView.server),
    card('提醒',
      note('這個頁面與 API 都沒有密碼：連得到伺服器的人都能讀取並更改所有內容。請只在家用網路或私人 VPN ' +
        '中使用，不要在路由器上開放 8840 埠。'),
      note('音樂資料夾的路徑與能否寫入來自容器的設定，無法在這裡更改。'),
      el('p', {}, el('a', {href: '/api/openapi.json', text: 'API 說明（OpenAPI）'}))));
}

function serverRow(label, value, hint) {
  return el('div', {className: 'row'}, el('div', {className: 'row-label', text: label}),
    el('div', {}, el('div', {className: 'row-value', text: value}), hint ? note(hint) : null));
}

function renderSettings() {
  if (state.tab !== 'settings') return;
  const panel = $('panel-settings');
  if (!settingsView.root) buildSettings();
  if (settingsView.root.parentNode !== panel) replace(panel, settingsView.root);
  const keySet = Boolean(state.status && state.status.acoustidKeySet);
  replace(settingsView.pill, keySet ? pill('已設定', 'good') : pill('未設定', 'warn'));
  settingsView.input.placeholder = keySet ? '已設定（輸入新的以取代）' : 'AcoustID 應用程式金鑰';
  settingsView.remove.hidden = !keySet;
  const info = state.info;
  replace(settingsView.server,
    serverRow('名稱', info ? info.name : '—'),
    serverRow('模式', info ? (info.mode === 'nas' ? 'NAS（Docker）' : '本機') : '—'),
    serverRow('版本', info ? `${info.version}（API ${info.apiVersion}）` : '—'),
    serverRow('伺服器 ID', info ? info.serverId : '—',
      'App 用這個 ID 認出同一台伺服器，即使它有好幾個網址。'),
    serverRow('已執行', state.status ? fmtUptime(state.status.uptimeSecs) : '—'),
    serverRow('目前網址', location.origin,
      'App 的伺服器網址欄填這個網址，或這台機器的私人 VPN 位址加上「:8840」。'));
}

// ---------------------------------------------------------------------------------------------
// Start

function start() {
  for (const button of document.querySelectorAll('.tab')) {
    button.addEventListener('click', () => showTab(button.dataset.tab));
  }
  $('drawer-close').addEventListener('click', closeDrawer);
  $('drawer-backdrop').addEventListener('click', closeDrawer);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && drawer) closeDrawer();
  });
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) refresh();
  });
  window.addEventListener('hashchange', () => {
    const tab = tabFromHash();
    if (tab !== state.tab) showTab(tab);
  });
  showTab(tabFromHash());
  refresh();
}

start();
