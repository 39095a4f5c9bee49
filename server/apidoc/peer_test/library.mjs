// A small real music library, a real quillet-server on it, and a bare WebSocket player.
import {execFile, spawn} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {promisify} from 'node:util';

const run = promisify(execFile);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `check` answers true; a wait for a state, not a speed measurement.
export async function eventually(check, what, timeoutMs = 30000) {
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

async function flacFile(file, frequency, tags, picture) {
  const wav = `${file}.wav`;
  await run('sox', ['-n', '-r', '44100', '-b', '16', '-c', '2', wav, 'synth', '0.5', 'sine', String(frequency)]);
  await run('flac', ['--silent', '--force', '-o', file, wav]);
  fs.rmSync(wav);
  const args = ['--remove-all-tags', ...Object.entries(tags).map(([k, v]) => `--set-tag=${k}=${v}`)];
  if (picture) args.push(`--import-picture-from=${picture}`);
  await run('metaflac', [...args, file]);
}

// Alpha: two tracks with full tags and a cover, copied into a second folder (a duplicate); Beta:
// one track without year, genre or cover.
export async function makeLibrary(root) {
  const music = path.join(root, 'music');
  fs.mkdirSync(path.join(music, 'Alpha'), {recursive: true});
  fs.mkdirSync(path.join(music, 'Beta'), {recursive: true});
  const cover = path.join(root, 'cover.jpg');
  await run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=teal:s=320x320',
    '-frames:v', '1', '-y', cover]);
  const alpha = {ALBUM: 'Alpha', ARTIST: 'Ann Artist', ALBUMARTIST: 'Ann Artist', DATE: '2020', GENRE: 'Rock',
    LABEL: 'North', COMPOSER: 'Carl'};
  await Promise.all([
    flacFile(path.join(music, 'Alpha', '01.flac'), 440, {...alpha, TITLE: 'One', TRACKNUMBER: '1'}, cover),
    flacFile(path.join(music, 'Alpha', '02.flac'), 550, {...alpha, TITLE: 'Two', TRACKNUMBER: '2'}, cover),
    flacFile(path.join(music, 'Beta', '01.flac'), 660, {ALBUM: 'Beta', ARTIST: 'Bo', TITLE: 'Solo'}),
  ]);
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

// One quillet-server process on 127.0.0.1. The web services it could ask are pointed at a port
// where nothing listens.
export class Server {
  constructor({bin, music, data, port, deadPort, log}) {
    Object.assign(this, {bin, music, data, port, log});
    this.base = `http://127.0.0.1:${port}`;
    const nowhere = `http://127.0.0.1:${deadPort}`;
    this.env = {...process.env, QUILLET_MODE: 'local', QUILLET_BIND: '127.0.0.1', QUILLET_PORT: String(port),
      QUILLET_NAME: 'Document Test', QUILLET_MUSIC_DIR: music, QUILLET_DATA_DIR: data, QUILLET_BONJOUR: '0',
      QUILLET_UPNP: '0', QUILLET_MUSICBRAINZ_URL: nowhere, QUILLET_ACOUSTID_URL: nowhere,
      QUILLET_COVERART_URL: nowhere};
    delete this.env.QUILLET_ACOUSTID_KEY;
  }

  async start() {
    const out = fs.openSync(this.log, 'a');
    const child = spawn(this.bin, [], {env: this.env, stdio: ['ignore', out, out]});
    fs.closeSync(out);
    this.child = child;
    child.exited = new Promise((resolve) => child.on('exit', resolve));
    await eventually(async () => {
      if (child.exitCode !== null) throw new Error(`quillet-server exited with ${child.exitCode}; see ${this.log}`);
      return (await fetch(`${this.base}/api/info`)).ok;
    }, 'the server to answer');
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

// One masked text frame, as a client sends it.
function textFrame(text) {
  const payload = Buffer.from(text);
  const mask = crypto.randomBytes(4);
  const length = payload.length < 126 ? Buffer.from([0x80 | payload.length])
    : Buffer.from([0x80 | 126, payload.length >> 8, payload.length & 0xff]);
  const masked = Buffer.from(payload.map((byte, i) => byte ^ mask[i % 4]));
  return Buffer.concat([Buffer.from([0x81]), length, mask, masked]);
}

// A player on /ws that says hello and then reads, and ignores, whatever the server sends.
export function connectPlayer(port, hello) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const key = crypto.randomBytes(16).toString('base64');
    let head = Buffer.alloc(0);
    let upgraded = false;
    socket.on('error', reject);
    socket.on('connect', () => socket.write(`GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
      `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`));
    socket.on('data', (chunk) => {
      if (upgraded) return;
      head = Buffer.concat([head, chunk]);
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      const status = head.subarray(0, end).toString().split('\r\n')[0];
      if (!status.includes(' 101 ')) return reject(new Error(`no upgrade: ${status}`));
      upgraded = true;
      socket.write(textFrame(JSON.stringify(hello)));
      resolve(socket);
    });
  });
}
