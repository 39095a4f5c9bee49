// The admin page in Debian's Chromium against a real quillet-server on 127.0.0.1 with a small
// library made here, its web services faked on 127.0.0.1 (server/enrichment/fake_web_services.py).
// Where a case needs candidates of a particular shape, the enrichment answers (match and enrich)
// are stubbed in the browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, afterEach, before, test} from 'node:test';
import {chromium} from 'playwright-core';

import {eventually, freePort, makeLibrary, MARKUP_ALBUM, Server, sleep, startFakeWebServices} from './fixtures.mjs';

const SERVER_BIN = process.env.QUILLET_SERVER_BIN;
const ARTEFACTS = process.env.QUILLET_ARTEFACT_DIR || path.join(os.tmpdir(), 'quillet-admin-artefacts');
const SERVER_NAME = 'Test <i>Server</i>';
const TABS = ['總覽', '專輯檢查', '重複專輯', '設定'];
const FIELD_KEYS = ['title', 'artists', 'trackNo', 'discNo', 'album', 'albumArtist', 'year', 'genres', 'label'];

let root;
let server;
let fakes;
let context;
const consoleMessages = [];
let openPages = [];

before(async () => {
  assert.ok(SERVER_BIN, 'QUILLET_SERVER_BIN names the quillet-server binary');
  const tmp = process.env.QUILLET_TEST_TMP || os.tmpdir();
  fs.mkdirSync(tmp, {recursive: true});
  root = fs.mkdtempSync(path.join(tmp, 'admin-browser-'));
  fs.mkdirSync(ARTEFACTS, {recursive: true});
  const music = await makeLibrary(root);
  fakes = await startFakeWebServices(process.env.QUILLET_ENRICHMENT_FAKES, path.join(root, 'services'));
  server = new Server({bin: SERVER_BIN, music, data: path.join(root, 'data'), port: await freePort(),
    name: SERVER_NAME, log: path.join(ARTEFACTS, 'server.log'), services: fakes.env});
  await server.start();
  await server.scanned();
  context = await chromium.launchPersistentContext(path.join(root, 'chromium-profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: {width: 1280, height: 900},
    // Keeps Chromium off the network: this machine reaches nothing but loopback.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  context.setDefaultTimeout(15000);
});

// A failed case leaves its page open; close it so that its polling stops with it.
afterEach(async () => {
  for (const page of openPages) if (!page.isClosed()) await page.close();
  openPages = [];
});

after(async () => {
  if (context) await context.close();
  if (server) await server.stop();
  if (fakes) fakes.child.kill();
  if (root) fs.rmSync(root, {recursive: true, force: true});
});

async function openPage(fragment = '', options = {}) {
  const page = await context.newPage();
  openPages.push(page);
  page.on('console', (m) => consoleMessages.push({type: m.type(), text: m.text()}));
  page.on('pageerror', (e) => consoleMessages.push({type: 'pageerror', text: e.message}));
  if (options.clock) await page.clock.install();
  if (options.before) await options.before(page);
  await page.goto(`${server.base}/admin${fragment}`);
  await eventually(async () => (await page.locator('#brand-line').textContent()).includes(' · '),
    'the first refresh');
  return page;
}

// Finds the album through the search box (the list holds a page at a time) and opens its drawer.
async function openAlbum(page, title) {
  const panel = page.locator('#panel-albums');
  await panel.getByRole('searchbox').fill(title);
  const row = panel.locator('.album-row', {has: page.locator('.album-title', {hasText: title})}).first();
  await eventually(async () => (await panel.locator('.album-row').count()) >= 1 &&
    (await row.isVisible()), `the row of ${title}`);
  const sheet = page.locator('#drawer-sheet');
  // The list may be redrawn by the search between finding the row and the click, which then
  // lands on a row that is gone: click again until the drawer is open.
  await eventually(async () => {
    if (await sheet.locator('.drawer-title').isVisible()) return true;
    await row.click({timeout: 2000});
    return sheet.locator('.drawer-title').isVisible();
  }, `the detail of ${title}`, 30000);
  return {sheet, id: await row.getAttribute('data-album-id')};
}

// Answers with the server's own reply, changed by `edit`; a server that is away stays away.
async function passThrough(route, edit) {
  try {
    const response = await route.fetch();
    const json = await response.json();
    edit(json);
    await route.fulfill({response, json});
  } catch (e) {
    await route.abort('connectionrefused').catch(() => {});
  }
}

const text = (locator) => locator.innerText();
const toastText = (page) => page.locator('#toast').textContent();

async function getJson(route) {
  return (await fetch(`${server.base}${route}`)).json();
}

test('overview: brand line, title, tabs, sources and figures', async () => {
  const page = await openPage();
  const info = await getJson('/api/info');
  assert.equal(await page.locator('.brand-name').textContent(), 'Quillet');
  assert.deepEqual(await page.locator('.tab').allTextContents(), TABS);
  assert.equal(await page.locator('#brand-line').textContent(),
    `${SERVER_NAME} · 本機 · v${info.version} · ${info.sources.length} 個音樂資料夾`);
  assert.equal(await page.title(), `${SERVER_NAME} · Quillet 管理`);
  assert.equal(await page.evaluate(() => location.hash), '#overview');
  const panel = page.locator('#panel-overview');
  assert.deepEqual(await panel.locator('h2').allTextContents(), ['掃描', '音樂資料夾', '音樂庫', '需要處理']);
  assert.ok(await panel.getByText('閒置', {exact: true}).isVisible());
  assert.equal(await panel.getByRole('button', {name: '立即掃描'}).isDisabled(), false);
  // The source row: its root as text, and the last scan of this start.
  const row = panel.locator('tbody tr').first();
  assert.equal(await row.locator('td').first().textContent(), info.sources[0].root);
  assert.match(await row.locator('td').nth(3).textContent(), /^(剛剛|\d+ 分鐘前)(（完整）)?$/);
  assert.match(await row.locator('td').nth(10).textContent(), /^\d+\.\d 秒$/);
  const health = (await getJson('/api/admin/status')).health;
  const figure = (label) => panel.locator('.figure', {has: page.getByText(label, {exact: true})});
  assert.equal(await figure('專輯').locator('.figure-value').textContent(), health.albums.toLocaleString('zh-TW'));
  assert.equal(await figure('沒有封面的專輯').locator('.figure-value').textContent(),
    health.albumsWithoutCover.toLocaleString('zh-TW'));
  assert.match(await figure('沒有封面的專輯').getAttribute('class'), health.albumsWithoutCover > 0 ? /figure-warn/ :
    /figure-good/);
  // The duplicate figure arrives with the report.
  await eventually(() => figure('重複項目（相同檔案、拆分或複本專輯）').isVisible(), 'the duplicate figure');
  await page.screenshot({path: path.join(ARTEFACTS, 'overview.png'), fullPage: true});
});

test('scan buttons ask for a scan and a full rescan', async () => {
  const posts = [];
  const page = await openPage('', {before: (p) => p.on('request', (r) => {
    if (r.method() === 'POST') posts.push(new URL(r.url()).pathname + new URL(r.url()).search);
  })});
  const panel = page.locator('#panel-overview');
  await panel.getByRole('button', {name: '立即掃描'}).click();
  await eventually(async () => (await toastText(page)) === '已開始掃描', 'the scan toast');
  await server.scanned();
  await eventually(() => panel.getByRole('button', {name: '完整重掃'}).isEnabled(), 'the idle buttons');
  await panel.getByRole('button', {name: '完整重掃'}).click();
  await eventually(async () => (await toastText(page)) === '已開始完整重掃', 'the full rescan toast');
  assert.deepEqual(posts, ['/api/library/rescan', '/api/library/rescan?full=true']);
  await server.scanned();
});

test('numbers, sizes, times and durations are written as the page promises', async () => {
  const page = await openPage();
  const cases = await page.evaluate(() => {
    const now = Math.floor(Date.now() / 1000);
    return {
      counts: [fmtCount(1234567), fmtCount(null), fmtCount(0)],
      sizes: [0, 1023, 1024, 1536, 99.94 * 1024, 100 * 1024, 1024 ** 3 * 1.5, 1024 ** 4 * 2048].map(fmtSize),
      ago: [null, now, now - 59, now - 60, now - 3599, now - 3600, now - 86399, now - 86400 * 3].map(fmtAgo),
      uptime: [0, 59, 60, 3599, 3600, 3660, 86400, 86400 + 7200 + 59].map(fmtUptime),
      durations: [0, 499, 500, 61500, 3600000].map(fmtDuration),
      time: [fmtTime(null), fmtTime(0)],
    };
  });
  assert.deepEqual(cases.counts, ['1,234,567', '0', '0']);
  assert.deepEqual(cases.sizes, ['0 B', '1023 B', '1.0 KB', '1.5 KB', '99.9 KB', '100 KB', '1.5 GB', '2048 TB']);
  assert.deepEqual(cases.ago, ['—', '剛剛', '剛剛', '1 分鐘前', '59 分鐘前', '1 小時前', '23 小時前', '3 天前']);
  assert.deepEqual(cases.uptime, ['0 分鐘', '0 分鐘', '1 分鐘', '59 分鐘', '1 小時 0 分', '1 小時 1 分', '1 天 0 小時',
    '1 天 2 小時']);
  assert.deepEqual(cases.durations, ['0:00', '0:00', '0:01', '1:02', '60:00']);
  assert.equal(cases.time[0], '—');
  assert.match(cases.time[1], /1970/);
  assert.doesNotMatch(cases.time[1], /[AP]M|上午|下午/, '24-hour time');
});

test('the fragment picks the first tab and switching tabs adds no history entry', async () => {
  const page = await openPage('#dups');
  assert.equal(await page.locator('.tab.active').textContent(), '重複專輯');
  assert.ok(await page.locator('#panel-dups').isVisible());
  await page.goto(`${server.base}/admin#nonsense`);
  await eventually(async () => (await page.locator('.tab.active').textContent()) === '總覽', 'the overview');
  const length = await page.evaluate(() => history.length);
  for (const name of TABS) await page.getByRole('tab', {name}).click();
  assert.equal(await page.evaluate(() => history.length), length);
  assert.equal(await page.evaluate(() => location.hash), '#settings');
});

test('polling: every 10 s when idle, every 1.5 s during a scan, none while hidden', async () => {
  let statusCalls = 0;
  let fakeScan = null;
  const page = await openPage('', {clock: true, before: (p) => p.route('**/api/admin/status', async (route) => {
    statusCalls += 1;
    await passThrough(route, (json) => {
      if (fakeScan) json.scan = fakeScan;
    });
  })});
  const info = await getJson('/api/info');
  assert.equal(statusCalls, 1);
  await page.clock.runFor(9000);
  await sleep(300);
  assert.equal(statusCalls, 1, 'no refresh before 10 s');
  await page.clock.runFor(1100);
  await eventually(() => statusCalls === 2, 'the refresh after 10 s');

  // A scan that is still walking the folders: file count 0.
  fakeScan = {sourceId: info.sources[0].id, startedAt: 0, full: true, toRead: 0, done: 0};
  await page.clock.runFor(10000);
  await eventually(() => page.getByText('正在走訪資料夾…').isVisible(), 'the walking note');
  const panel = page.locator('#panel-overview');
  assert.ok(await panel.getByText('完整重掃中').isVisible());
  assert.equal(await panel.locator('.scan-root').textContent(), info.sources[0].root);
  assert.ok(await panel.getByRole('button', {name: '立即掃描'}).isDisabled());
  assert.ok(await panel.getByRole('button', {name: '完整重掃'}).isDisabled());
  const during = statusCalls;
  await page.clock.runFor(1600);
  await eventually(() => statusCalls === during + 1, 'the refresh after 1.5 s');

  fakeScan = {sourceId: info.sources[0].id, startedAt: 0, full: false, toRead: 3, done: 1};
  await page.clock.runFor(1600);
  await eventually(async () => (await panel.locator('.scan-count').textContent()) === '1 / 3 個檔案（33%）',
    'the file count');
  assert.ok(await panel.getByText('掃描中', {exact: true}).isVisible());

  // Hidden: the timer comes and goes without a request; visible again: at once.
  await page.evaluate(() => Object.defineProperty(document, 'hidden', {configurable: true, get: () => true}));
  const hidden = statusCalls;
  await page.clock.runFor(15000);
  await sleep(300);
  assert.equal(statusCalls, hidden, 'no refresh while hidden');
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => false});
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await eventually(() => statusCalls === hidden + 1, 'the refresh on becoming visible');
});

test('album list: issue figure, chips, paging, search and markup shown as text', async () => {
  const page = await openPage();
  const requests = [];
  page.on('request', (r) => {
    if (r.url().includes('/api/admin/albums')) requests.push(new URL(r.url()).searchParams);
  });
  await page.locator('.figure', {has: page.getByText('沒有封面的專輯', {exact: true})}).click();
  assert.equal(await page.locator('.tab.active').textContent(), '專輯檢查');
  assert.equal(await page.locator('.chip.active').textContent(), '沒封面');
  const panel = page.locator('#panel-albums');
  const cover = await getJson('/api/admin/albums?issue=cover&q=&offset=0&limit=100');
  await eventually(async () => (await text(panel.locator('.count-line'))) === `${cover.total} 張專輯`,
    'the cover-filtered list');
  assert.equal(requests.at(-1).toString(), 'issue=cover&q=&offset=0&limit=100');
  assert.equal(await panel.locator('.album-row').count(), cover.items.length);
  assert.equal(await panel.locator('.album-row .cover-none').count(), cover.items.length);

  await panel.getByRole('button', {name: '全部'}).click();
  const all = await getJson('/api/admin/albums?issue=&q=&offset=0&limit=100');
  assert.ok(all.total > 100, `the library has more than one page (${all.total})`);
  await eventually(async () => (await panel.locator('.album-row').count()) === 100, 'the first page');
  assert.equal(await text(panel.locator('.count-line')), `${all.total} 張專輯`);
  const more = panel.getByRole('button', {name: `再顯示 ${Math.min(100, all.total - 100)} 張`});
  await more.click();
  await eventually(async () => (await panel.locator('.album-row').count()) === all.total, 'the second page');
  assert.equal(requests.at(-1).get('offset'), '100');
  assert.equal(await panel.locator('.more button').count(), 0, 'no more button once all rows are held');

  // The album titled with markup: its text, no element made from it.
  const markup = panel.locator('.album-row', {hasText: MARKUP_ALBUM}).first();
  assert.equal(await markup.locator('.album-title').textContent(), MARKUP_ALBUM);
  assert.equal(await panel.locator('.album-list b, .album-list i, .album-list u').count(), 0);
  assert.match(await markup.locator('.album-artist').textContent(), /^Tester <i>y<\/i> · 2020 · Label <u>z<\/u>$/);
  assert.match(await markup.locator('img.cover-small').getAttribute('src'), /^\/api\/artwork\/[0-9a-fA-F]{32}\?size=150$/);
  await page.screenshot({path: path.join(ARTEFACTS, 'albums.png')});

  await panel.getByRole('searchbox').fill('Second');
  await eventually(async () => (await panel.locator('.album-row').count()) === 1, 'the search result');
  assert.equal(requests.at(-1).get('q'), 'Second');
  assert.equal(await panel.locator('.album-title').textContent(), 'Second');
  await panel.getByRole('searchbox').fill('no such album anywhere');
  await eventually(() => panel.getByText('沒有符合的專輯。').isVisible(), 'the empty note');
});

test('album drawer: head, tracks, the match reply, and the ways to close it', async () => {
  const page = await openPage('#albums');
  const {sheet, id} = await openAlbum(page, MARKUP_ALBUM);
  const {album, tracks} = await getJson(`/api/albums/${id}`);
  assert.equal(await sheet.locator('.drawer-title').textContent(), MARKUP_ALBUM);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).overflow), 'hidden');
  assert.deepEqual(await sheet.locator('.drawer-head .pill').allTextContents(),
    [`${album.trackCount} 首`, '16/44.1', `專輯 ID ${album.id}`]);
  assert.equal(await sheet.locator('.drawer-head .muted').textContent(), 'Tester <i>y</i> · 2020 · Label <u>z</u>');
  const rows = sheet.locator('table.tracks tbody tr');
  assert.deepEqual(await sheet.locator('table.tracks tbody tr td:nth-child(1)').allTextContents(),
    tracks.map((t) => String(t.trackNo)));
  assert.equal(await rows.first().locator('td').nth(1).textContent(), tracks[0].title);
  assert.ok((await sheet.locator('table.tracks td:nth-child(2)').allTextContents()).includes('One <br>'));
  assert.equal(await rows.first().locator('td').nth(5).textContent(), '0:01');
  assert.equal(await sheet.locator('b, i, u, br').count(), 0);
  await page.screenshot({path: path.join(ARTEFACTS, 'drawer.png')});

  // The real routes against the faked web services: the name search finds the candidates, and a
  // preview goes through the server's dry run.
  await sheet.getByRole('button', {name: '搜尋這張專輯'}).click();
  await eventually(() => sheet.locator('.candidate').first().isVisible(), 'the candidates', 60000);
  assert.equal(await sheet.locator('.candidate').first().locator('.candidate-title').textContent(), 'First Light');
  assert.ok(await sheet.getByText('名稱比對').first().isVisible());
  await sheet.getByRole('button', {name: '預覽變更'}).click();
  await eventually(() => sheet.getByText('預覽：不會寫入').isVisible(), 'the preview', 60000);
  await eventually(async () => await sheet.getByRole('button', {name: '搜尋這張專輯'}).isEnabled(), 'the end of busy');

  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#drawer').isHidden());
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).overflow), 'visible');
  await openAlbum(page, 'Second');
  await page.locator('#drawer-backdrop').click({position: {x: 10, y: 10}});
  assert.ok(await page.locator('#drawer').isHidden());
  await openAlbum(page, 'Second');
  await page.getByRole('button', {name: '關閉'}).click();
  assert.ok(await page.locator('#drawer').isHidden());
});

// Candidates and results as MusicBrainz would give them, so the page's own rules can be seen.
function stubEnrichment(page, {writable}) {
  const sent = [];
  const candidate = (id, score, extra) => ({id, title: `Release ${id}`, artist: 'Tester', date: '2020-01-02',
    country: 'TW', label: null, catalogNumber: 'CAT-1', trackCount: 2, discCount: 1, source: 'search',
    recognizedTracks: 0, url: `https://musicbrainz.org/release/${id}`, score, ...extra});
  return {sent, install: async () => {
    await page.route('**/api/info', (route) => passThrough(route, (json) => {
      for (const source of json.sources) source.writable = writable;
    }));
    await page.route('**/api/albums/*/match', (route) => route.fulfill({json: {albumId: 1, fingerprinted: 2,
      recognized: 1, notes: ['a note <b>n</b>'], candidates: [
        candidate('r80', 0.8, {title: 'Release <b>80</b>', source: 'fingerprint', recognizedTracks: 1, discCount: 2}),
        candidate('r79', 0.79)]}}));
    await page.route('**/api/albums/*/enrich', (route) => {
      const body = route.request().postDataJSON();
      sent.push(body);
      return route.fulfill({json: {dryRun: body.dryRun, results: [
        {title: 'Solo', status: 'changed', message: null, changes: [
          {field: 'year', old: null, new: '2020'}, {field: 'cover', old: 'old', new: null}]},
        {title: '', status: 'unchanged', message: null, changes: []}]}});
    });
  }};
}

async function openStubbedDrawer(writable) {
  let stub;
  const page = await openPage('#albums', {before: async (p) => {
    stub = stubEnrichment(p, {writable});
    await stub.install();
  }});
  const {sheet} = await openAlbum(page, 'Second');
  await sheet.getByRole('button', {name: '搜尋這張專輯'}).click();
  await eventually(() => sheet.locator('.candidate').first().isVisible(), 'the candidates');
  return {page, sheet, sent: stub.sent};
}

test('album drawer: candidates, options, preview and write', async () => {
  const {page, sheet, sent} = await openStubbedDrawer(true);
  assert.ok(await sheet.getByText('a note <b>n</b>').isVisible());
  assert.ok(await sheet.getByText('聲音辨識：1 / 2 首認得').isVisible());
  const cards = sheet.locator('.candidate');
  assert.equal(await cards.first().locator('.candidate-title').textContent(), 'Release <b>80</b>');
  assert.match(await cards.first().getAttribute('class'), /selected/);
  assert.equal(await cards.first().locator('.score').textContent(), '80%');
  assert.match(await cards.first().locator('.score').getAttribute('class'), /score-high/);
  assert.equal(await cards.nth(1).locator('.score').textContent(), '79%');
  assert.doesNotMatch(await cards.nth(1).locator('.score').getAttribute('class'), /score-high/);
  assert.equal(await cards.first().locator('.small').textContent(), '2020-01-02 · TW · CAT-1 · 2 首／2 碟');
  assert.ok(await cards.first().getByText('聲音辨識 1 首').isVisible());
  assert.ok(await cards.nth(1).getByText('名稱比對').isVisible());
  const link = cards.first().getByRole('link', {name: 'MusicBrainz ↗'});
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.match(await link.getAttribute('rel'), /noreferrer/);

  // The album has no cover: the cover box starts checked; all nine fields too.
  const coverBox = sheet.getByRole('checkbox', {name: '加入封面（Cover Art Archive 1200 px）'});
  assert.ok(await coverBox.isChecked());
  assert.equal(await sheet.locator('[data-field] input:checked').count(), 9);
  const write = sheet.getByRole('button', {name: '寫入檔案'});
  assert.ok(await write.isDisabled(), 'nothing previewed yet');

  await sheet.getByRole('button', {name: '預覽變更'}).click();
  await eventually(() => sheet.getByText('預覽：不會寫入').isVisible(), 'the preview');
  assert.deepEqual(sent.at(-1), {releaseId: 'r80', dryRun: true, cover: true, onlyMissing: false, fields: null});
  assert.ok(await sheet.getByText('1 首會被修改，1 首不變或有問題。').isVisible());
  assert.ok(await sheet.getByText('（無標題）').isVisible());
  assert.deepEqual(await sheet.locator('.change').allTextContents(), ['年份：（空） → 2020', '封面：old → （移除）']);
  assert.equal(await sheet.locator('.change s').textContent(), 'old');
  assert.ok(await write.isEnabled());

  // Any option change clears the result; one field unchecked sends the other eight.
  await sheet.locator('[data-field="year"] input').uncheck();
  assert.equal(await sheet.getByText('預覽：不會寫入').count(), 0);
  assert.ok(await write.isDisabled());
  await sheet.getByRole('checkbox', {name: '只補空欄位（不改已有的值與封面）'}).check();
  await sheet.getByRole('button', {name: '預覽變更'}).click();
  await eventually(() => sheet.getByText('預覽：不會寫入').isVisible(), 'the second preview');
  assert.deepEqual(sent.at(-1).fields, FIELD_KEYS.filter((k) => k !== 'year'));
  assert.equal(sent.at(-1).onlyMissing, true);

  page.once('dialog', (dialog) => {
    assert.equal(dialog.message(), '把預覽的內容寫進音樂檔案？音訊不會被改動，之後可還原。');
    dialog.accept();
  });
  await write.click();
  await eventually(() => sheet.getByRole('heading', {name: '已寫入'}).isVisible(), 'the write result');
  assert.equal(sent.at(-1).dryRun, false);
  assert.equal(await toastText(page), '已寫入');
  assert.ok(await sheet.getByText('1 首已寫入。重新掃描後專輯頁會更新。').isVisible());
  assert.ok(await write.isDisabled(), 'a written result is no preview');

  // Choosing another candidate clears the result.
  await sheet.locator('.candidate').nth(1).click();
  assert.match(await sheet.locator('.candidate').nth(1).getAttribute('class'), /selected/);
  assert.equal(await sheet.locator('.result').count(), 0);
});

test('album drawer: with every folder read-only, preview works and writing stays off', async () => {
  const {page, sheet, sent} = await openStubbedDrawer(false);
  assert.ok(await sheet.locator('.note-bad').isVisible());
  await sheet.getByRole('button', {name: '預覽變更'}).click();
  await eventually(() => sheet.getByText('預覽：不會寫入').isVisible(), 'the preview');
  assert.equal(sent.length, 1);
  assert.ok(await sheet.getByRole('button', {name: '寫入檔案'}).isDisabled());
});

test('duplicates: identical files, album groups and their filter', async () => {
  // Reports counted once they have come back: a filter clicked while one is still on its way
  // shares that one rather than asking again.
  let reports = 0;
  const page = await openPage('#dups', {before: (p) => p.on('requestfinished', (r) => {
    if (r.url().endsWith('/api/admin/duplicates')) reports += 1;
  })});
  const panel = page.locator('#panel-dups');
  const report = await getJson('/api/admin/duplicates');
  await eventually(() => panel.locator('h2').first().isVisible(), 'the report');
  assert.ok(report.fileGroupsTotal >= 1, 'the copied folder makes identical files');
  const headings = await panel.locator('h2').allTextContents();
  assert.ok(headings.some((h) => h.startsWith(`完全相同的檔案：${report.fileGroupsTotal} 組，多佔 `)), headings.join('|'));
  assert.ok(headings.includes(`看起來像同一張的專輯：${report.groups.length} 組、${report.albumsInvolved} 張`));
  assert.equal(await panel.locator('.group', {has: page.getByText(/份相同$/)}).count(), report.fileGroups.length);
  assert.ok(await panel.getByText('最大／最前').first().isVisible());
  assert.equal(await panel.locator('.group td', {hasText: MARKUP_ALBUM}).count() > 0, true);
  assert.equal(await panel.locator('.group b, .group i, .group u').count(), 0);
  await page.screenshot({path: path.join(ARTEFACTS, 'dups.png'), fullPage: true});

  const labels = {split: '拆分', copy: '複本', version: '不同版本'};
  for (const [kind, label] of Object.entries(labels)) {
    const before = reports;
    const n = report.groups.filter((g) => g.kind === kind).length;
    assert.equal(n, 1, `the library holds one ${kind} group`);
    await panel.getByRole('button', {name: `${label}（${n}）`}).click();
    await eventually(() => reports === before + 1, `the reload for ${kind}`);
    const pills = await panel.locator('.group-head .pill').allTextContents();
    const albumPills = pills.filter((p) => !p.endsWith('份相同'));
    assert.deepEqual(albumPills, Array(n).fill(label));
  }

  // A member opens the album drawer; differences are joined with "；".
  const copy = report.groups.find((g) => g.kind === 'copy');
  await panel.getByRole('button', {name: '複本（1）'}).click();
  await eventually(async () => (await panel.locator('.group-head .pill', {hasText: '複本'}).count()) === 1,
    'the copy group');
  assert.ok(await panel.getByText(copy.differences.join('；'), {exact: true}).isVisible());
  await panel.locator('tr.clickable').first().click();
  await eventually(async () => (await page.locator('#drawer-sheet .drawer-title').textContent()) ===
    copy.members[0].title, 'the member drawer');
});

test('settings: key save, empty key, removal; the key is never shown', async () => {
  const puts = [];
  const page = await openPage('#settings', {before: (p) => p.on('request', (r) => {
    if (r.url().endsWith('/api/settings') && r.method() === 'PUT') puts.push(r.postDataJSON());
  })});
  const panel = page.locator('#panel-settings');
  const input = panel.locator('input[type=password]');
  assert.ok(await panel.getByText('未設定').isVisible());
  assert.equal(await input.getAttribute('placeholder'), 'AcoustID 應用程式金鑰');
  assert.ok(await panel.getByRole('button', {name: '移除'}).isHidden());
  await page.screenshot({path: path.join(ARTEFACTS, 'settings.png'), fullPage: true});

  await input.fill('    ');
  await panel.getByRole('button', {name: '儲存'}).click();
  await eventually(async () => (await toastText(page)) === '請先貼上金鑰', 'the empty-key toast');
  await sleep(300);
  assert.equal(puts.length, 0);

  await input.fill('  secret-key-123  ');
  await input.press('Enter');
  await eventually(async () => (await toastText(page)) === '金鑰已儲存', 'the saved toast');
  assert.deepEqual(puts, [{acoustidKey: 'secret-key-123'}]);
  await eventually(() => panel.getByText('已設定', {exact: true}).isVisible(), 'the set pill');
  assert.equal(await input.inputValue(), '');
  assert.equal(await input.getAttribute('placeholder'), '已設定（輸入新的以取代）');
  assert.ok(!(await page.content()).includes('secret-key-123'));

  page.once('dialog', (dialog) => {
    assert.equal(dialog.message(), '移除 AcoustID 金鑰？之後只會用名稱搜尋。');
    dialog.accept();
  });
  await panel.getByRole('button', {name: '移除'}).click();
  await eventually(async () => (await toastText(page)) === '已移除', 'the removed toast');
  assert.deepEqual(puts.at(-1), {acoustidKey: null});
  await eventually(() => panel.getByText('未設定').isVisible(), 'the unset pill');

  const info = await getJson('/api/info');
  const rows = await panel.locator('.row').allInnerTexts();
  assert.ok(rows[0].includes(SERVER_NAME));
  assert.ok(rows[2].includes(`${info.version}（API ${info.apiVersion}）`));
  assert.ok(rows[3].includes(info.serverId));
  assert.ok(rows[5].includes(server.base));
  assert.equal(await panel.getByRole('link', {name: 'API 說明（OpenAPI）'}).getAttribute('href'), '/api/openapi.json');
});

test('a stopped server shows the banner and the page recovers when it is back', async () => {
  const page = await openPage('', {clock: true});
  assert.ok(await page.locator('#banner').isHidden());
  await server.stop();
  await page.clock.runFor(10500);
  await eventually(() => page.locator('#banner').isVisible(), 'the banner');
  assert.equal(await page.locator('#banner').textContent(), '無法連到伺服器：連不上伺服器。稍後會自動重試。');
  assert.ok(await page.locator('#panel-overview h2').first().isVisible(), 'the old data stays');
  await server.start();
  await page.clock.runFor(10500);
  await eventually(() => page.locator('#banner').isHidden(), 'the banner to go');
  await server.scanned();
});

test('the browser refuses inline code and sees no policy violation from the page itself', async () => {
  const violations = consoleMessages.filter((m) => /Content Security Policy|Refused to/i.test(m.text));
  assert.deepEqual(violations, []);
  assert.deepEqual(consoleMessages.filter((m) => m.type === 'pageerror'), []);

  const page = await context.newPage();
  openPages.push(page);
  await page.goto(`${server.base}/admin`);
  const outcome = await page.evaluate(async () => {
    const seen = [];
    document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true;';
    document.head.append(script);
    const style = document.createElement('style');
    style.textContent = 'body { color: rgb(1, 2, 3); }';
    document.head.append(style);
    await new Promise((resolve) => setTimeout(resolve, 200));
    return {ran: window.inlineRan === true, color: getComputedStyle(document.body).color, seen};
  });
  assert.equal(outcome.ran, false);
  assert.notEqual(outcome.color, 'rgb(1, 2, 3)');
  assert.ok(outcome.seen.includes('script-src-elem'), outcome.seen.join(','));
  assert.ok(outcome.seen.includes('style-src-elem'), outcome.seen.join(','));
});
