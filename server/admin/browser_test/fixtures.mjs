// A small real music library and a real quillet-server for the browser test.
import {execFile, spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {promisify} from 'node:util';

const run = promisify(execFile);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `check` answers true; a wait for a state, not a speed measurement.
export async function eventually(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < end) {
    try {
      if (await check()) return;
    } catch (e) {
      last = e;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

async function flacFile(file, frequency, seconds, tags, picture, {rate = '44100', bits = '16'} = {}) {
  const wav = `${file}.wav`;
  await run('sox', ['-n', '-r', rate, '-b', bits, '-c', '2', wav, 'synth', String(seconds), 'sine',
    String(frequency)]);
  await run('flac', ['--silent', '--force', '-o', file, wav]);
  fs.rmSync(wav);
  const args = ['--remove-all-tags', ...Object.entries(tags).map(([k, v]) => `--set-tag=${k}=${v}`)];
  if (picture) args.push(`--import-picture-from=${picture}`);
  await run('metaflac', [...args, file]);
}

// Runs the jobs a few at a time.
async function inBatches(jobs, width) {
  for (let i = 0; i < jobs.length; i += width) await Promise.all(jobs.slice(i, i + width).map((job) => job()));
}

export const MARKUP_ALBUM = '<b>x</b>';
export const FILLER_ALBUMS = 101;

// Alpha: the album titled with markup, with a cover; "Alpha copy": the same files again in another
// folder (identical audio); Beta: no cover, year or genre; and enough one-track albums that the
// album list needs a second page.
export async function makeLibrary(root) {
  const music = path.join(root, 'music');
  fs.mkdirSync(path.join(music, 'Alpha'), {recursive: true});
  fs.mkdirSync(path.join(music, 'Beta'), {recursive: true});
  const cover = path.join(root, 'cover.jpg');
  await run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=orange:s=320x320',
    '-frames:v', '1', '-y', cover]);
  const alpha = {ALBUM: MARKUP_ALBUM, ARTIST: 'Tester <i>y</i>', ALBUMARTIST: 'Tester <i>y</i>', DATE: '2020',
    GENRE: 'Rock', LABEL: 'Label <u>z</u>'};
  const jobs = [
    () => flacFile(path.join(music, 'Alpha', '01.flac'), 440, 1, {...alpha, TITLE: 'One <br>', TRACKNUMBER: '1'},
      cover),
    () => flacFile(path.join(music, 'Alpha', '02.flac'), 660, 1, {...alpha, TITLE: 'Two', TRACKNUMBER: '2'},
      cover),
    () => flacFile(path.join(music, 'Beta', '01.flac'), 550, 1,
      {ALBUM: 'Second', ARTIST: 'Beta Artist', TITLE: 'Solo', TRACKNUMBER: '1'}),
  ];
  // One album group of each kind: a remaster in another folder (copy), a hi-res edition
  // (version), and one folder whose tags name two albums (split).
  const single = (folder, file, frequency, tags, rate = '44100', bits = '16') => () => {
    fs.mkdirSync(path.join(music, folder), {recursive: true});
    return flacFile(path.join(music, folder, file), frequency, 0.2, {TITLE: file, TRACKNUMBER: '1', ...tags},
      null, {rate, bits});
  };
  jobs.push(
    single('Gamma', '01.flac', 300, {ALBUM: 'Gamma', ARTIST: 'G', ALBUMARTIST: 'G'}),
    single('Gamma remaster', '01.flac', 310, {ALBUM: 'Gamma (Remaster)', ARTIST: 'G', ALBUMARTIST: 'G'}),
    single('Epsilon', '01.flac', 320, {ALBUM: 'Epsilon', ARTIST: 'E', ALBUMARTIST: 'E'}),
    single('Epsilon hires', '01.flac', 330, {ALBUM: 'Epsilon [Hi-Res]', ARTIST: 'E', ALBUMARTIST: 'E'}, '96000', '24'),
    single('Delta', '01.flac', 340, {ALBUM: 'Delta', ARTIST: 'D', ALBUMARTIST: 'D'}),
    single('Delta', '02.flac', 350, {ALBUM: 'Delta (Live)', ARTIST: 'D', ALBUMARTIST: 'D'}));
  for (let i = 1; i <= FILLER_ALBUMS; i++) {
    const name = `Filler ${String(i).padStart(3, '0')}`;
    const folder = path.join(music, 'many', name);
    fs.mkdirSync(folder, {recursive: true});
    jobs.push(() => flacFile(path.join(folder, '01.flac'), 200 + i * 7, 0.1,
      {ALBUM: name, ARTIST: 'Filler Artist', TITLE: name, TRACKNUMBER: '1', DATE: '2001', GENRE: 'Pop'}));
  }
  await inBatches(jobs, 8);
  fs.cpSync(path.join(music, 'Alpha'), path.join(music, 'Alpha copy'), {recursive: true});
  return music;
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One quillet-server process on 127.0.0.1; `start` again after `stop` serves the same catalogue on
// the same port, as after a restart.
export class Server {
  // `services`: extra environment, such as the QUILLET_*_URL settings of the web services.
  constructor({bin, music, data, port, name, log, services = {}}) {
    Object.assign(this, {bin, music, data, port, name, log, services});
    this.base = `http://127.0.0.1:${port}`;
    this.child = null;
  }

  async start() {
    const env = {...process.env, QUILLET_MODE: 'local', QUILLET_BIND: '127.0.0.1', QUILLET_PORT: String(this.port),
      QUILLET_NAME: this.name, QUILLET_MUSIC_DIR: this.music, QUILLET_DATA_DIR: this.data, QUILLET_BONJOUR: '0',
      QUILLET_UPNP: '0', ...this.services};
    delete env.QUILLET_ACOUSTID_KEY;
    const out = fs.openSync(this.log, 'a');
    this.child = spawn(this.bin, [], {env, stdio: ['ignore', out, out]});
    fs.closeSync(out);
    const child = this.child;
    child.exited = new Promise((resolve) => child.on('exit', resolve));
    await eventually(async () => {
      if (child.exitCode !== null) throw new Error(`quillet-server exited with ${child.exitCode}; see ${this.log}`);
      return (await fetch(`${this.base}/api/info`)).ok;
    }, 'the server to answer');
  }

  // Waits until the scan of every start has finished.
  async scanned() {
    await eventually(async () => {
      const status = await (await fetch(`${this.base}/api/admin/status`)).json();
      return status.scan === null && status.lastScans.length > 0;
    }, 'the first scan to finish', 60000);
  }

  async stop() {
    if (!this.child || this.child.exitCode !== null) return;
    this.child.kill('SIGTERM');
    await this.child.exited;
  }
}

// The enrichment's web services faked on 127.0.0.1 (server/enrichment/fake_web_services.py over
// a copy of its test answers in `dir`); resolves to the QUILLET_*_URL settings and the process.
export async function startFakeWebServices(fakes, dir) {
  fs.cpSync(path.join(fakes, 'testdata'), dir, {recursive: true});
  const child = spawn('/usr/bin/python3', [path.join(fakes, 'fake_web_services.py'), dir],
    {stdio: ['ignore', 'pipe', 'inherit']});
  const port = await new Promise((resolve, reject) => {
    child.stdout.once('data', (chunk) => resolve(parseInt(String(chunk), 10)));
    child.once('exit', (code) => reject(new Error(`the fake web services exited with ${code}`)));
  });
  const base = `http://127.0.0.1:${port}`;
  return {child, env: {QUILLET_MUSICBRAINZ_URL: `${base}/mb`, QUILLET_ACOUSTID_URL: `${base}/acoustid`,
    QUILLET_COVERART_URL: `${base}/caa`, QUILLET_WIKIDATA_URL: `${base}/wikidata`,
    QUILLET_WIKIPEDIA_URL: `${base}/wikipedia`}};
}
