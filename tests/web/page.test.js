// The page in headless Chromium, served from 127.0.0.1: files go in through
// its file choosers as a user's would, and what it offers for download is
// compared with what the native commands make of the same bytes.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const support = require('./test_support.js');
const { pageDir, projectDir, listingsDir, sharedListings } = support;

const workDir = support.makeWorkDir(test);
const screenshotDir = path.resolve(process.env.KELMTOK_SCREENSHOT_DIR || path.join(projectDir, 'docs'));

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

let server;
let browser;
let page;

test.before(async () => {
    server = await servePage();
    browser = await chromium.launch({
        executablePath: findChromium(),
        headless: true,
        // Chromium's sandbox cannot start as root.
        chromiumSandbox: process.getuid() !== 0,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
    page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1000, height: 1300 } });
    page.on('pageerror', (error) => assert.fail(`page error: ${error}`));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForSelector('body[data-ready="true"]');
});

test.after(async () => {
    await browser?.close();
    server?.close();
});

// Gives the page a file through a chooser and waits until it is shown.
async function openFile(chooser, name, bytes) {
    await page.evaluate(() => delete document.body.dataset.shown);
    await page.setInputFiles(chooser, { name, mimeType: 'application/octet-stream', buffer: bytes });
    await page.waitForSelector(`body[data-shown="${name}"]`);
}

async function download(link) {
    const [started] = await Promise.all([page.waitForEvent('download'), page.click(link)]);
    return { name: started.suggestedFilename(), bytes: fs.readFileSync(await started.path()) };
}

const convertName = (name) => name.slice(0, name.includes('.') ? name.lastIndexOf('.') : undefined) + '.vz';

test('every shared listing converts and lists in the page as the commands do', async (t) => {
    const names = sharedListings();
    if (names.length === 0) {
        t.skip(`no shared listings in ${listingsDir}`);
        return;
    }
    for (const name of names) {
        const listing = fs.readFileSync(path.join(listingsDir, name));
        const imageName = convertName(name);
        const native = support.nativeConvert(workDir, name, listing, imageName);
        await openFile('#listing-file', name, listing);
        const image = await download('#image-download');
        assert.strictEqual(image.name, imageName);
        assert.ok(image.bytes.equals(native.image), `${name}: image bytes`);

        const nativeListing = support.nativeList(workDir, imageName, native.image);
        await openFile('#image-file', imageName, native.image);
        const listed = await download('#listing-download');
        assert.strictEqual(listed.name, name);  // prog.vz gives prog.bas
        assert.ok(listed.bytes.equals(nativeListing.listing), `${imageName}: listing bytes`);
        assert.strictEqual(await page.isHidden('#message'), true, `${imageName}: no message`);
    }
});

const guess = fs.readFileSync(path.join(projectDir, 'examples', 'guess.bas'));

test('an LF-only listing gives the image of its CR LF twin, unless switched off', async () => {
    const twin = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz');
    const lfOnly = support.lfOnlyTwin(guess);
    await openFile('#listing-file', 'guess.bas', lfOnly);
    assert.strictEqual(await page.isVisible('#lf-note'), true);
    assert.strictEqual(await page.isChecked('#dos-line-ends'), true);
    assert.ok((await download('#image-download')).bytes.equals(twin.image));

    // Switched off, the page reads the file as the command does.
    const asItIs = support.nativeConvert(workDir, 'guess.bas', lfOnly, 'guess.vz');
    await page.uncheck('#dos-line-ends');
    assert.ok((await download('#image-download')).bytes.equals(asItIs.image));

    await openFile('#listing-file', 'guess.bas', guess);
    assert.strictEqual(await page.isHidden('#lf-note'), true);
});

test('failures show the commands\' messages, a broken image the lines listed before the fault', async () => {
    const image = Buffer.from(support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image);
    // The second record's link points far past the end of the file.
    const secondRecord = 24 + (image.readUInt16LE(24) - 0x7ae9);
    image.writeUInt16LE(0xfff0, secondRecord);
    const native = support.nativeList(workDir, 'broken.vz', image);
    assert.strictEqual(native.message, `broken.vz: broken line chain at offset ${secondRecord}\n`);

    await openFile('#image-file', 'broken.vz', image);
    assert.strictEqual(await page.textContent('#message'), native.message.trimEnd());
    const shown = await page.textContent('#listing');
    assert.strictEqual(shown, native.listing.toString('latin1').replaceAll('\r\n', '\n'));
    assert.ok(shown.length > 0);
    assert.strictEqual(await page.locator('#records-table tbody tr').count(), 1);

    await openFile('#image-file', 'guess.bas', guess);
    assert.strictEqual(await page.textContent('#message'), 'guess.bas is not a basic image');

    // 400 lines of 100 bytes from 0x7AE9 pass 0xFFFF: no image is offered.
    let big = '';
    for (let number = 1; number <= 400; ++number) {
        big += `${number} PRINT "${'X'.repeat(90)}"\r\n`;
    }
    const tooLarge = support.nativeConvert(workDir, 'big.bas', Buffer.from(big, 'latin1'), 'big.vz');
    await openFile('#listing-file', 'big.bas', Buffer.from(big, 'latin1'));
    assert.strictEqual(await page.textContent('#message'), tooLarge.message.trimEnd());
    assert.strictEqual(await page.isHidden('#image-download'), true);
});

test('the image view shows each record\'s address, link, line number and tokens', async () => {
    // 10 END: the record at 0x7AE9 is 4 + END's token + the zero, so the next
    // lies at 0x7AEF. 20 PRINT"A": 4 + the token + "A" in quotes (3) + the
    // zero = 9 bytes, linking to 0x7AF8, where the end marker stands.
    await openFile('#listing-file', 'two.bas', Buffer.from('10 END\r\n20 PRINT"A"\r\n', 'latin1'));
    const rows = await page.$$eval('#records-table tbody tr', (trs) =>
        trs.map((tr) => Array.from(tr.cells, (td) => td.textContent)));
    assert.deepStrictEqual(rows, [
        ['24', '0x7AE9', '0x7AEF', '10', 'END'],
        ['30', '0x7AEF', '0x7AF8', '20', 'PRINT"A"'],
        ['39', '0x7AF8', '0x0000', '', 'end marker (00 00)'],
    ]);
    const token = page.locator('#records-table tbody tr:nth-child(2) abbr.token');
    assert.strictEqual(await token.textContent(), 'PRINT');
    assert.strictEqual(await token.getAttribute('title'), 'token 0xB2');
    const figures = await page.$$eval('#figures dd', (dds) => dds.map((dd) => dd.textContent));
    // 24 + 6 + 9 + 2 bytes; the end marker's last byte at 0x7AF9.
    assert.deepStrictEqual(figures, ['2', '41 bytes', '0x7AF9 (the end marker\'s last byte)',
        `${0xffff - 0x7af9} bytes`]);
    assert.strictEqual(await page.textContent('#header-table tbody tr:nth-child(2) td:nth-child(4)'), '"TWO"');
});

test('a tape of two programs gives both images, and the page\'s tape audio is kelmtape\'s', async (t) => {
    if (!fs.existsSync(path.join(support.nativeDir, 'kelmtape'))) {
        t.skip(`no kelmtape in ${support.nativeDir} (it needs libsndfile)`);
        return;
    }
    const images = [
        ['guess.vz', support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image],
        ['end.vz', support.nativeConvert(workDir, 'end.bas', Buffer.from('10 END\r\n'), 'end.vz').image],
    ];
    const wavs = images.map(([name]) => {
        assert.strictEqual(support.runCommand(workDir, 'kelmtape', ['save', name]).status, 0);
        return fs.readFileSync(path.join(workDir, name.replace('.vz', '.wav')));
    });
    await openFile('#recording-file', 'two.wav', support.joinedWav(wavs, 44100));
    const links = page.locator('#recording-files a');
    assert.strictEqual(await links.count(), 2);
    for (const [index, [name, image]] of images.entries()) {
        const found = await download(`#recording-files li:nth-child(${index + 1}) a`);
        assert.strictEqual(found.name, name.toUpperCase().replace('.VZ', '.vz'));
        assert.ok(found.bytes.equals(image), `${name} from the tape`);
    }

    // The page's own tape audio of an image: kelmtape save's samples.
    await openFile('#image-file', 'guess.vz', images[0][1]);
    const saved = await download('#tape-save');
    assert.strictEqual(saved.name, 'guess.wav');
    assert.ok(support.wavData(saved.bytes).equals(support.wavData(wavs[0])), 'the same samples');
});

test('a screenshot of the page after a conversion', async () => {
    await openFile('#listing-file', 'guess.bas', guess);
    fs.mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: path.join(screenshotDir, 'page.png'), fullPage: true });
    // A narrow screen, for whoever checks that the page still reads there.
    await page.setViewportSize({ width: 360, height: 1300 });
    await page.screenshot({ path: path.join(os.tmpdir(), 'kelmtok-page-narrow.png'), fullPage: true });
    await page.setViewportSize({ width: 1000, height: 1300 });
    assert.ok(fs.statSync(path.join(screenshotDir, 'page.png')).size > 0);
});
