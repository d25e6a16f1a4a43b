// What the web tests share: the folders they work with, the page's
// WebAssembly module loaded into Node as the page loads it, and the native
// commands run on the same bytes.
'use strict';

const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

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

module.exports = {
    wavData, joinedWav,
    projectDir, pageDir, nativeDir, listingsDir, loadPageModule, sharedListings, makeWorkDir,
    runCommand, runNative, nativeConvert, nativeList, lfOnlyTwin,
};
