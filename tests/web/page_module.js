// Loads the page's WebAssembly module from the page folder into Node, as the
// page loads it, and names the folders the web tests work with.
'use strict';

const fs = require('node:fs');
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

module.exports = { projectDir, pageDir, nativeDir, listingsDir, loadPageModule, sharedListings };
