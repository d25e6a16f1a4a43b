// What the web tests share: the folders they work with, the page's
// WebAssembly module loaded into Node as the page loads it, and the native
// commands run on the same bytes.
'use strict';

const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const projectDir = path.resolve(__dirname, '..', '..');
// The page as built by emcmake, and the commands as built natively.
const pageDir = path.resolve(process.env.KELMTOK_PAGE_DIR || path.join(projectDir, 'build-web', 'web'));
const nativeDir = path.resolve(process.env.KELMTOK_NATIVE_DIR || path.join(projectDir, 'build'));
const listingsDir = path.resolve(projectDir, '..', 'shared', 'listings');

async function loadPageModule() {
    const createKelmtok = require(path.join(pageDir, 'kelmtok.js'));
    // In Node the module's own fetch of its path fails: hand it the bytes.
    const module = await createKelmtok({ wasmBinary: fs.readFileSync(path.join(pageDir, 'kelmtok.wasm')) });
    const KelmApi = require(path.join(pageDir, 'kelm_api.js'));
    return { kelm: KelmApi.bind(module), KelmApi };
}

// The shared listings' file names, or none where they are absent.
function sharedListings() {
    if (!fs.existsSync(listingsDir)) {
        return [];
    }
    return fs.readdirSync(listingsDir).filter((name) => name.endsWith('.bas')).sort();
}

// A folder of the test's own, removed when the test file is done.
function makeWorkDir(test) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmtok-web-'));
    test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

// Runs a native command in the work folder, as a user in that folder would.
function runCommand(workDir, command, args) {
    const run = spawnSync(path.join(nativeDir, command), args, { cwd: workDir });
    assert.strictEqual(run.error, undefined, `${command} did not run`);
    return { status: run.status, stdout: run.stdout, stderr: run.stderr.toString('latin1') };
}

// Runs a native command on a file of that bare name in the work folder, so
// that messages name the file alike.
function runNative(workDir, command, name, bytes) {
    fs.writeFileSync(path.join(workDir, name), bytes);
    return runCommand(workDir, command, [name]);
}

// kelmtok NAME: whether it succeeded, its message and the image it leaves
// (named as the command names it: prog.bas gives prog.vz).
function nativeConvert(workDir, name, bytes, imageName) {
    const imagePath = path.join(workDir, imageName);
    fs.rmSync(imagePath, { force: true });
    const run = runNative(workDir, 'kelmtok', name, bytes);
    const image = fs.existsSync(imagePath) ? fs.readFileSync(imagePath) : null;
    return { ok: run.status === 0, message: run.stderr, image };
}

// kelmlist NAME: whether it succeeded, its message and what it listed.
function nativeList(workDir, name, bytes) {
    const run = runNative(workDir, 'kelmlist', name, bytes);
    return { ok: run.status === 0, message: run.stderr, listing: run.stdout };
}

// The listing with LF line ends only, or null where it holds a CR of its
// own besides its line ends.
function lfOnlyTwin(crLf) {
    const lfOnly = Buffer.from(crLf.toString('latin1').replaceAll('\r\n', '\n'), 'latin1');
    return lfOnly.includes(13) ? null : lfOnly;
}

// The data chunk of a WAV file: its samples' bytes.
function wavData(wav) {
    for (let at = 12; at + 8 <= wav.length; at += 8 + wav.readUInt32LE(at + 4) + (wav.readUInt32LE(at + 4) & 1)) {
        if (wav.toString('latin1', at, at + 4) === 'data') {
            return wav.subarray(at + 8, at + 8 + wav.readUInt32LE(at + 4));
        }
    }
    assert.fail('no data chunk in the WAV file');
}

// A 16-bit PCM mono WAV file of the data chunks of others, one after the
// other: a tape that holds their programs in turn. Its header is worked out
// here from the RIFF layout, not taken from the page's code.
function joinedWav(wavs, rate) {
    const data = Buffer.concat(wavs.map(wavData));
    const header = Buffer.alloc(44);
    header.write('RIFF', 0, 'latin1');
    header.writeUInt32LE(36 + data.length, 4);
    header.write('WAVEfmt ', 8, 'latin1');
    header.writeUInt32LE(16, 16);  // the fmt chunk's size
    header.writeUInt16LE(1, 20);  // PCM
    header.writeUInt16LE(1, 22);  // mono
    header.writeUInt32LE(rate, 24);
    header.writeUInt32LE(rate * 2, 28);  // bytes per second
    header.writeUInt16LE(2, 32);  // bytes per frame
    header.writeUInt16LE(16, 34);  // bits per sample
    header.write('data', 36, 'latin1');
    header.writeUInt32LE(data.length, 40);
    return Buffer.concat([header, data]);
}

const contentTypes = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css',
    '.js': 'text/javascript',
    '.wasm': 'application/wasm',
};

// The page folder as a static host serves it, on the loopback address only.
function servePage() {
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        const file = path.join(pageDir, name === '/' ? 'index.html' : name);
        if (!file.startsWith(pageDir + path.sep) || !fs.existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' });
        response.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => {
        server.listen(0, '127.0.0.1', () => resolve(server));
    });
}

// At most this many downloads a page starts within this window.
const downloadsPerWindow = 8;
const downloadWindowMs = 1500;

function findChromium() {
    if (process.env.CHROMIUM) {
        return process.env.CHROMIUM;
    }
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            if (fs.existsSync(path.join(dir, name))) {
                return path.join(dir, name);
            }
        }
    }
    return '/usr/bin/chromium';
}

// The page served from 127.0.0.1 in headless Chromium. Before the page's own
// scripts run, initScript (if any) runs in it. Gives the page, close(), and
// helpers that drive it: openFile(chooser, name, bytes) gives it a file
// through a chooser and waits until it is shown; download(selector) clicks
// and gives the file the page offers. extraArgs go to Chromium besides its
// usual ones.
async function openPage(initScript, extraArgs = []) {
    const { chromium } = require('playwright-core');
    const server = await servePage();
    const browser = await chromium.launch({
        executablePath: findChromium(),
        headless: true,
        // Chromium's sandbox cannot start as root.
        chromiumSandbox: process.getuid() !== 0,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
            ...extraArgs],
    });
    const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1000, height: 1300 } });
    page.on('pageerror', (error) => assert.fail(`page error: ${error}`));
    if (initScript) {
        await page.addInitScript(initScript);
    }
    const url = `http://127.0.0.1:${server.address().port}/`;
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    const openFile = async (chooser, name, bytes) => {
        await page.evaluate(() => delete document.body.dataset.shown);
        await page.setInputFiles(chooser, { name, mimeType: 'application/octet-stream', buffer: bytes });
        await page.waitForSelector(`body[data-shown="${name}"]`);
    };
    // Chromium drops a download that a page starts when it has started ten
    // within about a second: the clicks are spaced to stay below that.
    const recent = [];
    const download = async (selector) => {
        if (recent.length === downloadsPerWindow) {
            const wait = recent.shift() + downloadWindowMs - Date.now();
            if (wait > 0) {
                await new Promise((resolve) => setTimeout(resolve, wait));
            }
        }
        recent.push(Date.now());
        const [started] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
        return { name: started.suggestedFilename(), bytes: fs.readFileSync(await started.path()) };
    };
    const close = async () => {
        await browser.close();
        server.close();
    };
    return { page, openFile, download, close };
}

// Opens the page before the test file's tests and closes it after them;
// take(opened) gets what openPage gives.
function usePage(test, take, initScript) {
    let close = null;
    test.before(async () => {
        const opened = await openPage(initScript);
        close = opened.close;
        take(opened);
    });
    test.after(async () => {
        await close?.();
    });
}

// Where the browser tests put their screenshots: a scratch folder of each
// test file's own, removed when it ends, unless KELMTOK_SCREENSHOT_DIR names
// one (npm run screenshots renews the README's, in docs/).
function scratchScreenshotDir() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelmtok-shots-'));
    process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}
const screenshotDir = process.env.KELMTOK_SCREENSHOT_DIR
    ? path.resolve(process.env.KELMTOK_SCREENSHOT_DIR)
    : scratchScreenshotDir();

// For tests that need kelmtape, which needs libsndfile: skips without it.
const needsKelmtape = {
    skip: fs.existsSync(path.join(nativeDir, 'kelmtape')) ? false : `no kelmtape in ${nativeDir}`,
};

// The files of a zip archive as {name: bytes}, read from its central
// directory by the zip format's own layout (stored or deflated entries),
// each checked against its CRC-32.
function readZip(zip) {
    const endAt = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
    assert.ok(endAt >= 0, 'no end of central directory');
    const count = zip.readUInt16LE(endAt + 10);
    let at = zip.readUInt32LE(endAt + 16);
    const files = {};
    for (let i = 0; i < count; ++i) {
        assert.strictEqual(zip.readUInt32LE(at), 0x02014b50, 'a central directory entry');
        const method = zip.readUInt16LE(at + 10);
        const crc = zip.readUInt32LE(at + 16);
        const packedSize = zip.readUInt32LE(at + 20);
        const size = zip.readUInt32LE(at + 24);
        const nameLength = zip.readUInt16LE(at + 28);
        const extraLength = zip.readUInt16LE(at + 30);
        const commentLength = zip.readUInt16LE(at + 32);
        const localAt = zip.readUInt32LE(at + 42);
        const name = zip.toString('utf8', at + 46, at + 46 + nameLength);
        assert.strictEqual(zip.readUInt32LE(localAt), 0x04034b50, `${name}: a local header`);
        const dataAt = localAt + 30 + zip.readUInt16LE(localAt + 26) + zip.readUInt16LE(localAt + 28);
        const packed = zip.subarray(dataAt, dataAt + packedSize);
        assert.ok(method === 0 || method === 8, `${name}: stored or deflated`);
        const bytes = method === 0 ? Buffer.from(packed) : zlib.inflateRawSync(packed);
        assert.strictEqual(bytes.length, size, `${name}: size`);
        assert.strictEqual(crc32(bytes), crc, `${name}: CRC-32`);
        files[name] = bytes;
        at += 46 + nameLength + extraLength + commentLength;
    }
    return files;
}

// CRC-32 as zip files use it (the reflected polynomial 0xEDB88320).
function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
        }
    }
    return (crc ^ 0xffffffff) >>> 0;
}

// kelmtape load NAME in a new folder inside dir: its lines (as printed) and
// the images it wrote there, {name: bytes}.
function nativeLoad(dir, name, wav) {
    const folder = fs.mkdtempSync(path.join(dir, 'load-'));
    fs.writeFileSync(path.join(folder, name), wav);
    const run = runCommand(folder, 'kelmtape', ['load', name]);
    const lines = run.stdout.toString('latin1').split(/(?<=\n)/).filter((line) => line !== '');
    const images = {};
    for (const file of fs.readdirSync(folder)) {
        if (file !== name) {
            images[file] = fs.readFileSync(path.join(folder, file));
        }
    }
    return { ...run, lines, folder, images };
}

// Three programs on one tape, each as kelmtape save renders it (made in
// workDir), and the same tape with half a second of silence in the first
// program's data; the images too, and where the silence begins.
function dropoutTapes(workDir) {
    const listings = [['guess.bas', fs.readFileSync(path.join(projectDir, 'examples', 'guess.bas'))],
        ['end.bas', Buffer.from('10 END\r\n')], ['hello.bas', Buffer.from('10 PRINT "HELLO"\r\n20 GOTO 10\r\n')]];
    const images = [];
    const wavs = listings.map(([name, listing]) => {
        const imageName = name.replace('.bas', '.vz');
        images.push(nativeConvert(workDir, name, listing, imageName).image);
        assert.strictEqual(runCommand(workDir, 'kelmtape', ['save', imageName]).status, 0);
        return fs.readFileSync(path.join(workDir, name.replace('.bas', '.wav')));
    });
    const rate = 44100;
    const three = joinedWav(wavs, rate);
    // Each rendering is a second of silence, the file, a second of silence:
    // the first program's data ends 1.3 s or so before its rendering does.
    const firstSamples = wavData(wavs[0]).length / 2;
    const cutSample = firstSamples - Math.round(2.2 * rate);
    const dropout = Buffer.from(three);
    dropout.fill(0, 44 + 2 * cutSample, 44 + 2 * (cutSample + rate / 2));
    // Where each program's rendering starts on the tape.
    const starts = [0];
    for (const wav of wavs.slice(0, -1)) {
        starts.push(starts[starts.length - 1] + wavData(wav).length / 2 / rate);
    }
    return { three, dropout, dropoutSeconds: cutSample / rate, starts, images };
}

// A BASIC program of 40 records of 25 bytes (a link, the line number 10,
// 20, ..., 20 letters A and the zero that ends it) and the end marker, named
// BAS, as an image: its data begins 4.489 s into its recording, and record
// 17's link, at offset 425, at 4.489 + 425 * 0.01296 = 9.997 s.
function linkedProgramImage() {
    const data = [];
    for (let k = 0; k < 40; ++k) {
        const next = 0x7ae9 + 25 * (k + 1);
        data.push(next & 0xff, next >> 8, (10 * (k + 1)) & 0xff, (10 * (k + 1)) >> 8, ...Array(20).fill(0x41), 0);
    }
    data.push(0, 0);
    const name = Buffer.alloc(17);
    name.write('BAS');
    return Buffer.concat([Buffer.from('VZF0'), name, Buffer.from([0xf0, 0xe9, 0x7a]), Buffer.from(data)]);
}

module.exports = {
    dropoutTapes, linkedProgramImage,
    openPage, usePage, screenshotDir, needsKelmtape, readZip, nativeLoad,
    wavData, joinedWav,
    projectDir, pageDir, nativeDir, listingsDir, loadPageModule, sharedListings, makeWorkDir,
    runCommand, runNative, nativeConvert, nativeList, lfOnlyTwin,
};
