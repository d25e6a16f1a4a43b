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

// Runs a native command on a file of that bare name in the work folder, as a
// user in that folder would, so that messages name the file alike.
function runNative(workDir, command, name, bytes) {
    fs.writeFileSync(path.join(workDir, name), bytes);
    const run = spawnSync(path.join(nativeDir, command), [name], { cwd: workDir });
    assert.strictEqual(run.error, undefined, `${command} did not run`);
    return { status: run.status, stdout: run.stdout, stderr: run.stderr.toString('latin1') };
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

module.exports = {
    projectDir, pageDir, nativeDir, listingsDir, loadPageModule, sharedListings, makeWorkDir,
    nativeConvert, nativeList, lfOnlyTwin,
};
