// Disk images on the page: the module reads a .dsk as kelmdisk does (the
// same directory lines, the same files under the same names), and in
// headless Chromium a disk chosen or dropped shows its directory, and each
// file can be shown as a listing, downloaded, or played into the machine.
// Needs the page built and the commands built natively.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');
const { projectDir, loadPageModule } = support;

const workDir = support.makeWorkDir(test);

// Runs in the page before its scripts: every start of a buffer source is
// counted, as the browser's audio would get it.
function watchPlaying() {
    window.started = 0;
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
        window.started += 1;
        return start.apply(this, args);
    };
}

let page;
let openFile;
let download;
support.usePage(test, (opened) => ({ page, openFile, download } = opened), watchPlaying);

// A disk made by the native kelmdisk: the example as BASIC and a short
// machine-code program, then the example added again under a second name
// and removed, which leaves a deleted entry.
function nativeDisk() {
    const run = (command, args) => {
        const done = support.runCommand(workDir, command, args);
        assert.strictEqual(done.status, 0, `${command} ${args.join(' ')}: ${done.stderr}`);
        return done;
    };
    fs.copyFileSync(path.join(projectDir, 'examples', 'guess.bas'), path.join(workDir, 'guess.bas'));
    fs.writeFileSync(path.join(workDir, 'code.bin'), Buffer.from([0x3e, 0x41, 0xc9]));
    fs.rmSync(path.join(workDir, 'games.dsk'), { force: true });
    run('kelmtok', ['guess.bas']);
    run('kelmbin', ['code.bin', '0x8000']);
    run('kelmdisk', ['new', 'games.dsk']);
    run('kelmdisk', ['add', 'games.dsk', 'guess.vz', 'code.vz']);
    run('kelmdisk', ['add', 'games.dsk', 'code.vz', '--name', 'OLD']);
    run('kelmdisk', ['remove', 'games.dsk', 'OLD']);
    return fs.readFileSync(path.join(workDir, 'games.dsk'));
}

test('the module reads a disk as kelmdisk dir and extract do', async () => {
    const { kelm } = await loadPageModule();
    const disk = nativeDisk();
    const dir = support.runCommand(workDir, 'kelmdisk', ['dir', 'games.dsk']);
    const read = kelm.readDisk(disk, 'games.dsk');
    assert.strictEqual(read.ok, true);
    assert.strictEqual(read.faults, false);
    assert.strictEqual(read.lines.map((line) => `${line}\n`).join(''), dir.stdout.toString('latin1'));

    const out = path.join(workDir, 'out');
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(out);
    const extract = support.runCommand(workDir, 'kelmdisk', ['extract', 'games.dsk', '-d', 'out']);
    assert.strictEqual(extract.status, 0);
    const lines = extract.stdout.toString('latin1').trimEnd().split('\n');
    assert.deepStrictEqual(read.files.map((file) => `${file.line}  out/${file.fileName}`), lines);
    for (const file of read.files) {
        assert.ok(Buffer.from(file.bytes).equals(fs.readFileSync(path.join(out, file.fileName))), file.fileName);
    }
    assert.deepStrictEqual(read.files.map((file) => [file.fileName, file.image]),
        [['GUESS.vz', true], ['CODE.vz', true]]);
});

test('the module says what is no disk as kelmdisk does', async () => {
    const { kelm } = await loadPageModule();
    const image = fs.readFileSync(path.join(workDir, 'guess.vz'));
    fs.writeFileSync(path.join(workDir, 'guess.dsk'), image);
    const native = support.runCommand(workDir, 'kelmdisk', ['dir', 'guess.dsk']);
    const read = kelm.readDisk(image, 'guess.dsk');
    assert.strictEqual(read.ok, false);
    assert.strictEqual(read.message, native.stderr);
    assert.strictEqual(read.message, 'guess.dsk is a program image, not a disk image (kelmlist lists it)\n');
});

test('a disk chosen on the page shows its directory and offers its files', async () => {
    const disk = nativeDisk();
    await openFile('#disk-file', 'games.dsk', disk);
    assert.strictEqual(await page.isVisible('#disk'), true);
    assert.strictEqual(await page.textContent('#disk-heading'), 'games.dsk: the disk\'s directory');
    const dir = support.runCommand(workDir, 'kelmdisk', ['dir', 'games.dsk']).stdout.toString('latin1');
    assert.strictEqual(await page.textContent('#disk-directory'), dir);
    assert.strictEqual(await page.locator('#disk-files li').count(), 2);

    // Downloaded under extract's names, with extract's bytes.
    const out = path.join(workDir, 'page-out');
    fs.rmSync(out, { recursive: true, force: true });
    fs.mkdirSync(out);
    support.runCommand(workDir, 'kelmdisk', ['extract', 'games.dsk', '-d', 'page-out']);
    for (const [index, name] of [[1, 'GUESS.vz'], [2, 'CODE.vz']]) {
        const file = await download(`#disk-files li:nth-child(${index}) a`);
        assert.strictEqual(file.name, name);
        assert.ok(file.bytes.equals(fs.readFileSync(path.join(out, name))), name);
    }

    // Shown: BASIC as its listing, machine code as assembly, as kelmlist lists them.
    await page.click('#disk-files li:nth-child(1) button:has-text("Show")');
    const basic = support.nativeList(workDir, 'GUESS.vz', fs.readFileSync(path.join(out, 'GUESS.vz')));
    assert.strictEqual(await page.textContent('#listing'), basic.listing.toString('latin1').replace(/\r\n/g, '\n'));
    assert.strictEqual(await page.textContent('#result-heading'), 'GUESS.vz: listed');
    await page.click('#disk-files li:nth-child(2) button:has-text("Show")');
    const code = support.nativeList(workDir, 'CODE.vz', fs.readFileSync(path.join(out, 'CODE.vz')));
    assert.strictEqual(await page.textContent('#listing'), code.listing.toString('latin1'));

    // Played: the player comes beside the file and hands Web Audio its tape.
    await page.click('#disk-files li:nth-child(1) button.play');
    await page.waitForFunction(() => window.started === 1);
    assert.strictEqual(await page.textContent('#player-status'), 'playing GUESS.vz');
    await page.click('#player-stop');
});

test('a disk chosen where images go is opened as a disk; what is no disk says so', async () => {
    const disk = nativeDisk();
    await openFile('#image-file', 'again.dsk', disk);
    assert.strictEqual(await page.textContent('#disk-heading'), 'again.dsk: the disk\'s directory');
    await openFile('#disk-file', 'notes.dsk', Buffer.from('10 PRINT\r\n'));
    assert.strictEqual(await page.textContent('#disk-heading'), 'notes.dsk: not read');
    assert.strictEqual(await page.textContent('#disk-message'), 'notes.dsk is not a disk image');
    assert.strictEqual(await page.isHidden('#disk-directory'), true);
    assert.strictEqual(await page.locator('#disk-files li').count(), 0);
});
