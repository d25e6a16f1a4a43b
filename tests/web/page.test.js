// The page in headless Chromium, served from 127.0.0.1: files go in through
// its file choosers as a user's would, and what it offers for download is
// compared with what the native commands make of the same bytes.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');
const { projectDir, listingsDir, sharedListings } = support;

const workDir = support.makeWorkDir(test);

let page;
let openFile;
let download;
support.usePage(test, (opened) => ({ page, openFile, download } = opened));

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

test('an LF-only listing gives the image kelmtok gives it, that of its CR LF twin', async () => {
    const twin = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz');
    const lfOnly = support.lfOnlyTwin(guess);
    const native = support.nativeConvert(workDir, 'guess.bas', lfOnly, 'guess.vz');
    assert.ok(native.image.equals(twin.image));
    await openFile('#listing-file', 'guess.bas', lfOnly);
    assert.ok((await download('#image-download')).bytes.equals(native.image));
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

test('an image given as a listing is refused with kelmtok\'s message', async () => {
    const image = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image;
    const native = support.nativeConvert(workDir, 'guess.vz', image, 'guess.vz');
    assert.strictEqual(native.ok, false);
    assert.strictEqual(native.message, 'guess.vz is a program image, not a listing (kelmlist lists it)\n');
    await openFile('#listing-file', 'guess.vz', image);
    assert.strictEqual(await page.textContent('#result-heading'), 'guess.vz: not converted');
    assert.strictEqual(await page.textContent('#message'), native.message.trimEnd());
    assert.strictEqual(await page.isHidden('#image-download'), true);
    assert.strictEqual(await page.isHidden('#inside'), true);
});

test('a UTF-16 listing converts as its 8-bit twin, and one beyond 0xFF is refused', async () => {
    const twin = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz');
    const wide = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(guess.toString('latin1'), 'utf16le')]);
    await openFile('#listing-file', 'guess.bas', wide);
    assert.ok((await download('#image-download')).bytes.equals(twin.image));

    const euro = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('10 REM\r\n20 PRINT "\u20ac"\r\n', 'utf16le')]);
    const native = support.nativeConvert(workDir, 'euro.bas', euro, 'euro.vz');
    assert.strictEqual(native.message, 'euro.bas is UTF-16 text with a character beyond 0xFF in line 2\n');
    await openFile('#listing-file', 'euro.bas', euro);
    assert.strictEqual(await page.textContent('#message'), native.message.trimEnd());
    assert.strictEqual(await page.isHidden('#image-download'), true);
});

test('an image with another magic in circulation lists as kelmlist lists it', async () => {
    const image = Buffer.from(support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image);
    image.write('  \0\0', 0, 'latin1');  // two spaces and two zero bytes
    const native = support.nativeList(workDir, 'spaces.vz', image);
    assert.strictEqual(native.ok, true);
    await openFile('#image-file', 'spaces.vz', image);
    assert.ok((await download('#listing-download')).bytes.equals(native.listing));
    assert.strictEqual(await page.textContent('#header-table tbody tr:first-child td:nth-child(4)'),
        '"  ‹00›‹00›": a .vz image (kelmtok writes "VZF0")');
});

// A machine-code image: LD A,0x41; JR back to itself, at 0x8000.
const machineCode = Buffer.concat([Buffer.from('VZF0CODE', 'latin1'), Buffer.alloc(13),
    Buffer.from([0xf1, 0x00, 0x80, 0x3e, 0x41, 0x18, 0xfe])]);

test('a machine-code image shows as kelmlist\'s assembly, offered as a .asm file', async () => {
    const native = support.nativeList(workDir, 'code.vz', machineCode);
    assert.strictEqual(native.ok, true);
    await openFile('#image-file', 'code.vz', machineCode);
    const listed = await download('#listing-download');
    assert.strictEqual(listed.name, 'code.asm');
    assert.ok(listed.bytes.equals(native.listing));
    const shown = await page.textContent('#listing');
    assert.ok(shown.includes('\tORG 0x8000\n'), shown);
    assert.ok(shown.includes('L8002:\n\tJR L8002 '), shown);
    assert.strictEqual(await page.textContent('#header-table tbody tr:nth-child(3) td:nth-child(4)'),
        '0xF1: machine code, run from its load address');
    const figures = await page.$$eval('#figures dd', (dds) => dds.map((dd) => dd.textContent));
    assert.deepStrictEqual(figures, ['4 bytes from 0x8000', '28 bytes', '0x8003']);
    assert.strictEqual(await page.isHidden('#records-part'), true);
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

test('a program whose lost link its chain gives back shows as read well, its image offered', async (t) => {
    if (!fs.existsSync(path.join(support.nativeDir, 'kelmtape'))) {
        t.skip(`no kelmtape in ${support.nativeDir} (it needs libsndfile)`);
        return;
    }
    const image = support.linkedProgramImage();
    fs.writeFileSync(path.join(workDir, 'bas.vz'), image);
    assert.strictEqual(support.runCommand(workDir, 'kelmtape', ['save', 'bas.vz']).status, 0);
    const wav = fs.readFileSync(path.join(workDir, 'bas.wav'));
    const at = 44 + 2 * Math.round(10.004 * 44100);
    wav.fill(0, at, at + 2 * Math.round(0.005 * 44100));
    await openFile('#recording-file', 'lost.wav', wav);
    const item = page.locator('#recording-files li');
    assert.strictEqual(await item.count(), 1);
    assert.strictEqual(await item.getAttribute('data-result'), 'ok');
    assert.match(await item.locator('.line').textContent(), /ok {2}repaired \d bytes at 0x7C9\d \(links\)/);
    const found = await download('#recording-files li:nth-child(1) a');
    assert.strictEqual(found.name, 'BAS.vz');
    assert.ok(found.bytes.equals(image), 'the whole image');
});

// Types text into the editor and waits until the page has converted it.
async function typeProgram(text, name) {
    if (name !== undefined) {
        await page.fill('#program-name', name);
    }
    await page.fill('#editor', text);
    await page.waitForSelector('#editor[data-converted="true"]');
}

const guessText = guess.toString('latin1').replaceAll('\r\n', '\n');

test('a program typed in the editor gives kelmtok\'s image, its message, and survives a reload', async () => {
    // A text area holds an LF for each line end; kelmtok is given the same
    // lines with CR LF, the line ends it reads in any file.
    const named = support.nativeConvert(workDir, 'PROGRAM.bas', guess, 'PROGRAM.vz');
    await typeProgram(guessText, 'PROGRAM');
    const image = await download('#image-download');
    assert.strictEqual(image.name, 'PROGRAM.vz');
    assert.ok(image.bytes.equals(named.image), 'the image of PROGRAM.bas');
    assert.strictEqual(await page.textContent('#header-table tbody tr:nth-child(2) td:nth-child(4)'), '"PROGRAM"');
    // The figures beside the editor: lines, size and room, from the image.
    const last = 0x7ae9 + named.image.length - 24 - 1;
    assert.strictEqual(await page.textContent('#editor-status'),
        `PROGRAM.vz: 9 lines, ${named.image.length} bytes, ${0xffff - last} bytes left below 0xFFFF.`);
    const listing = await download('#editor-download');
    assert.strictEqual(listing.name, 'PROGRAM.bas');
    assert.ok(listing.bytes.equals(guess), 'the text with CR LF line ends');

    // The name field names the program and the image, as the file name does.
    const renamed = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz');
    await typeProgram(guessText, 'guess');
    const second = await download('#image-download');
    assert.strictEqual(second.name, 'guess.vz');
    assert.ok(second.bytes.equals(renamed.image));

    // A program too large: the command's message, and no image.
    let big = '';
    for (let number = 1; number <= 400; ++number) {
        big += `${number} PRINT "${'X'.repeat(90)}"\n`;
    }
    const tooLarge = support.nativeConvert(workDir, 'big.bas', Buffer.from(big.replaceAll('\n', '\r\n')), 'big.vz');
    assert.strictEqual(tooLarge.ok, false);
    await typeProgram(big, 'big');
    assert.strictEqual(await page.textContent('#message'), tooLarge.message.trimEnd());
    assert.strictEqual(await page.textContent('#editor-status'), `Not converted: ${tooLarge.message.trimEnd()}`);
    assert.strictEqual(await page.isHidden('#image-download'), true);

    // After a reload the text and the name are back, converted again.
    await typeProgram(guessText, 'guess');
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    await page.waitForSelector('#editor[data-converted="true"]');
    assert.strictEqual(await page.inputValue('#editor'), guessText);
    assert.strictEqual(await page.inputValue('#program-name'), 'guess');
    assert.ok((await download('#image-download')).bytes.equals(renamed.image));
});

test('ELSE and the apostrophe typed in the editor are stored as kelmtok stores them and shown as LIST shows them', async () => {
    const text = '10 IF A THEN B ELSE C\n20 PRINT "HI" \' SAY HI\n';
    const native = support.nativeConvert(workDir, 'else.bas', Buffer.from(text), 'else.vz');
    await typeProgram(text, 'else');
    assert.ok((await download('#image-download')).bytes.equals(native.image));
    const tokens = await page.$$eval('#records-table abbr.token', (abbrs) =>
        abbrs.map((abbr) => [abbr.textContent, abbr.title]));
    assert.deepStrictEqual(tokens, [['IF', 'token 0x8F'], ['THEN', 'token 0xCA'], ['ELSE', 'stored as 3A 95'],
        ['PRINT', 'token 0xB2'], ['\'', 'stored as 3A 93 FB']]);
});

test('"New program" asks first, and a new program stays new after a reload', async () => {
    await typeProgram('10 PRINT "KEEP ME"\n', 'keep');
    await page.click('#editor-new');
    assert.strictEqual(await page.isVisible('#new-dialog'), true);
    await page.click('#new-keep');
    assert.strictEqual(await page.isHidden('#new-dialog'), true);
    assert.strictEqual(await page.inputValue('#editor'), '10 PRINT "KEEP ME"\n');

    await page.click('#editor-new');
    await page.click('#new-confirm');
    // The dialog's close event, which clears the editor, comes a moment
    // after the click.
    await page.waitForFunction(() => document.getElementById('editor').value === '');
    assert.strictEqual(await page.inputValue('#program-name'), 'PROGRAM');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'editor');
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.strictEqual(await page.inputValue('#editor'), '');
});

test('a file opened into the editor is converted under its own name', async () => {
    const native = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz');
    await page.evaluate(() => delete document.getElementById('editor').dataset.converted);
    await page.setInputFiles('#editor-file', { name: 'guess.bas', mimeType: 'text/plain', buffer: guess });
    await page.waitForSelector('#editor[data-converted="true"]');
    assert.strictEqual(await page.inputValue('#program-name'), 'guess');
    assert.strictEqual(await page.inputValue('#editor'), guessText);
    assert.ok((await download('#image-download')).bytes.equals(native.image));
});

// An image made here, byte by byte: the header, then records of the given
// texts (line numbers 10, 20, ...), then the end marker.
function imageOf(texts) {
    const parts = [Buffer.from('VZF0', 'latin1'), Buffer.alloc(17), Buffer.from([0xf0, 0xe9, 0x7a])];
    parts[1].write('HAND', 'latin1');
    let address = 0x7ae9;
    texts.forEach((text, index) => {
        const record = Buffer.alloc(4 + text.length + 1);
        address += record.length;
        record.writeUInt16LE(address, 0);  // the link: the next record's address
        record.writeUInt16LE(10 * (index + 1), 2);
        Buffer.from(text).copy(record, 4);
        parts.push(record);
    });
    parts.push(Buffer.from([0, 0]));
    return Buffer.concat(parts);
}

test('the view shows a stored remark and ELSE as LIST does, one Tab stop a line, arrows between keywords', async () => {
    // IF A THEN B :ELSE C :REM' HI — the colons stored before ELSE and the
    // apostrophe are part of what LIST shows as ELSE and '.
    const first = [0x8f, 0x20, 0x41, 0x20, 0xca, 0x20, 0x42, 0x20, 0x3a, 0x95, 0x20, 0x43, 0x3a, 0x93, 0xfb,
        0x20, 0x48, 0x49];
    const second = [0xb2, 0x22, 0x3a, 0x95, 0x22, 0x3a, 0x3a, 0x95];  // PRINT":ELSE"::ELSE
    await openFile('#image-file', 'hand.vz', imageOf([first, second]));
    const cells = await page.$$eval('#records-table tbody tr td:last-child', (tds) => tds.map((td) => td.textContent));
    assert.deepStrictEqual(cells.slice(0, 2), ['IF A THEN B ELSE C\' HI', 'PRINT":‹95›":ELSE']);
    const tokens = await page.$$eval('#records-table abbr.token', (abbrs) =>
        abbrs.map((abbr) => [abbr.textContent, abbr.title, abbr.tabIndex]));
    assert.deepStrictEqual(tokens, [
        ['IF', 'token 0x8F', 0], ['THEN', 'token 0xCA', -1], ['ELSE', 'stored as 3A 95', -1],
        ['\'', 'stored as 3A 93 FB', -1], ['PRINT', 'token 0xB2', 0], ['ELSE', 'stored as 3A 95', -1],
    ]);

    const focused = () => page.evaluate(() => `${document.activeElement.closest('tr').rowIndex}:${document.activeElement.textContent}`);
    await page.focus('#records-table tbody tr:first-child abbr.token');
    for (const [key, expected] of [['ArrowRight', '1:THEN'], ['End', '1:\''], ['ArrowLeft', '1:ELSE'],
        ['ArrowDown', '2:PRINT'], ['ArrowRight', '2:ELSE'], ['ArrowUp', '1:ELSE'], ['Home', '1:IF']]) {
        await page.keyboard.press(key);
        assert.strictEqual(await focused(), expected, key);
    }
    // The keyword last moved to is its row's one stop of the Tab key.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Tab');
    assert.strictEqual(await focused(), '2:ELSE');
    assert.strictEqual(await page.locator('#records-table abbr.token[tabindex="0"]').count(), 2);
});

test('on a narrow screen a long listing line wraps with its continuation indented', async () => {
    const long = `10 PRINT "${'A'.repeat(40)}";"${'B'.repeat(40)}"\r\n20 END\r\n`;
    await openFile('#listing-file', 'long.bas', Buffer.from(long, 'latin1'));
    await page.setViewportSize({ width: 360, height: 800 });
    const lines = await page.$$eval('#listing .line', (spans) => spans.map((span) => {
        const range = document.createRange();
        range.selectNodeContents(span);
        // A box for each piece of a line on the screen (the line end has none).
        return Array.from(range.getClientRects()).filter((rect) => rect.width > 0)
            .map((rect) => Math.round(rect.left));
    }));
    await page.setViewportSize({ width: 1000, height: 1300 });
    assert.strictEqual(lines.length, 2);
    assert.ok(lines[0].length >= 2, 'the long line wraps');
    assert.ok(lines[0].slice(1).every((left) => left > lines[0][0]), `continuations stand in: ${lines[0]}`);
    assert.strictEqual(lines[1].length, 1);
    assert.strictEqual(lines[1][0], lines[0][0], 'each line starts at the same place');
});

test('a screenshot of the page after a conversion', async () => {
    await openFile('#listing-file', 'guess.bas', guess);
    fs.mkdirSync(support.screenshotDir, { recursive: true });
    await page.screenshot({ path: path.join(support.screenshotDir, 'page.png'), fullPage: true });
    assert.ok(fs.statSync(path.join(support.screenshotDir, 'page.png')).size > 0);

    // The editor with a program in it, at a desk's width and at a phone's.
    await typeProgram(guessText, 'guess');
    const writing = page.locator('section[aria-labelledby="write-heading"]');
    await writing.screenshot({ path: path.join(support.screenshotDir, 'editor.png') });
    await page.setViewportSize({ width: 360, height: 1300 });
    await writing.screenshot({ path: path.join(support.screenshotDir, 'editor-narrow.png') });
    await page.setViewportSize({ width: 1000, height: 1300 });
});
