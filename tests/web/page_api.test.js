// The page's WebAssembly module against the native commands: the same
// images, the same listings and the same messages from the same bytes.
// Needs the page built (build-web/web or KELMTOK_PAGE_DIR) and the commands
// built natively (build or KELMTOK_NATIVE_DIR).
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');
const { listingsDir, projectDir, loadPageModule, sharedListings } = support;

const workDir = support.makeWorkDir(test);
const nativeConvert = (kelm, name, bytes) =>
    support.nativeConvert(workDir, name, bytes, kelm.imageName(name));
const nativeList = (name, bytes) => support.nativeList(workDir, name, bytes);

function assertSameConversion(kelm, name, bytes) {
    const native = nativeConvert(kelm, name, bytes);
    const page = kelm.convert(bytes, name);
    assert.strictEqual(page.message, native.message, `${name}: message`);
    assert.strictEqual(page.ok, native.ok, `${name}: success`);
    if (native.ok) {
        assert.ok(Buffer.from(page.output).equals(native.image), `${name}: image bytes`);
    }
    return page;
}

function assertSameListing(kelm, name, bytes) {
    const native = nativeList(name, bytes);
    const page = kelm.list(bytes, name);
    assert.strictEqual(page.message, native.message, `${name}: message`);
    assert.strictEqual(page.ok, native.ok, `${name}: success`);
    assert.ok(Buffer.from(page.output).equals(native.listing), `${name}: listing bytes`);
    return page;
}

const guess = fs.readFileSync(path.join(projectDir, 'examples', 'guess.bas'));

test('every shared listing converts and lists as the commands do', async (t) => {
    const names = sharedListings();
    if (names.length === 0) {
        t.skip(`no shared listings in ${listingsDir}`);
        return;
    }
    const { kelm } = await loadPageModule();
    for (const name of names) {
        const page = assertSameConversion(kelm, name, fs.readFileSync(path.join(listingsDir, name)));
        assertSameListing(kelm, kelm.imageName(name), page.output);
    }
});

test('the example and the fuzz seeds convert and list as the commands do', async () => {
    const { kelm } = await loadPageModule();
    const seedsDir = path.join(projectDir, 'fuzz', 'seeds');
    const inputs = [['guess.bas', guess]];
    for (const name of fs.readdirSync(seedsDir).sort()) {
        inputs.push([name, fs.readFileSync(path.join(seedsDir, name))]);
    }
    // Names as the page gets them from a chosen file: the program name and
    // the image's name follow them.
    inputs.push(['a.b.txt', guess], ['noextension', guess], ['.hidden', guess],
        ['a_very_long_program_name.bas', guess], ['empty.bas', Buffer.alloc(0)]);
    for (const [name, bytes] of inputs) {
        const page = assertSameConversion(kelm, name, bytes);
        assertSameListing(kelm, kelm.imageName(name), page.output);
    }
});

// An image of the example whose second record's link points past the end.
function brokenImage(kelm) {
    const image = Buffer.from(kelm.convert(guess, 'guess.bas').output);
    const firstLink = image.readUInt16LE(24);
    const secondRecord = 24 + (firstLink - 0x7ae9);
    image.writeUInt16LE(0xfff0, secondRecord);
    return { image, secondRecord };
}

test('failures give the commands\' messages and what they list before the fault', async () => {
    const { kelm } = await loadPageModule();
    const guessImage = Buffer.from(kelm.convert(guess, 'guess.bas').output);
    const { image: broken, secondRecord } = brokenImage(kelm);

    const page = assertSameListing(kelm, 'broken.vz', broken);
    assert.strictEqual(page.fault, 'broken_chain');
    assert.strictEqual(page.faultOffset, secondRecord);
    assert.strictEqual(page.message, `broken.vz: broken line chain at offset ${secondRecord}\n`);
    assert.ok(page.output.length > 0, 'the first line is listed');

    const notImage = assertSameListing(kelm, 'guess.vz', guess);
    assert.strictEqual(notImage.message, 'guess.vz is not a basic image\n');
    assert.strictEqual(notImage.fault, 'not_an_image');

    const cut = assertSameListing(kelm, 'cut.vz', guessImage.subarray(0, guessImage.length - 2));
    assert.strictEqual(cut.message, 'cut.vz: image ends before its end marker\n');
    assertSameListing(kelm, 'short.vz', guessImage.subarray(0, 23));
});

test('images with any of the three magics in circulation list as the commands list them', async () => {
    const { kelm } = await loadPageModule();
    const image = Buffer.from(kelm.convert(guess, 'guess.bas').output);
    // VZF0 as written, VZFO with a letter O, two spaces and two zero bytes;
    // and two that are no magic, but with an image's type and start: listed
    // as machine code, with the command's warning.
    for (const [magic, read] of [['VZF0', true], ['VZFO', true], ['  \0\0', true], ['VZF1', false], [' \0\0 ', false]]) {
        const other = Buffer.from(image);
        other.write(magic, 0, 'latin1');
        assert.strictEqual(kelm.isReadMagic(other), read, JSON.stringify(magic));
        const page = assertSameListing(kelm, 'magic.vz', other);
        assert.strictEqual(page.ok, true, JSON.stringify(magic));
        assert.strictEqual(page.message === '', read, JSON.stringify(magic));
    }
    // With a start below the RAM it is no image at all.
    const low = Buffer.from(image);
    low.write('VZF1', 0, 'latin1');
    low[23] = 0x70;
    assert.strictEqual(assertSameListing(kelm, 'low.vz', low).ok, false);
    assert.strictEqual(kelm.isReadMagic(Buffer.from('VZF')), false, 'too short for a magic');
});

test('machine-code images list as assembly as the command lists them', async () => {
    const { kelm } = await loadPageModule();
    const image = (start, code) => Buffer.concat([Buffer.from('VZF0CODE', 'latin1'), Buffer.alloc(13),
        Buffer.from([0xf1, start & 0xff, start >> 8]), Buffer.from(code)]);
    // CALL 0x8006; RET; data; then the called RET.
    const called = image(0x8000, [0xcd, 0x06, 0x80, 0xc9, 0x48, 0x49, 0xc9]);
    const page = assertSameListing(kelm, 'code.vz', called);
    assert.strictEqual(page.ok, true);
    const text = Buffer.from(page.output).toString('latin1');
    assert.ok(text.includes('\tCALL L8006 '), text);
    assert.ok(text.includes('\tDEFB 0x48,0x49 '), text);
    assert.strictEqual(kelm.listingName('code.vz', called), 'code.asm');
    assert.strictEqual(kelm.listingName('game.vz', Buffer.from(kelm.convert(guess, 'guess.bas').output)), 'game.bas');
    const view = kelm.readImage(called, page);
    assert.deepStrictEqual(view.code, { start: 0x8000, length: 7 });
    assert.deepStrictEqual(view.records, []);

    // Past 0xFFFF: refused, nothing listed.
    const past = assertSameListing(kelm, 'past.vz', image(0xfff0, new Array(16).fill(0)));
    assert.strictEqual(past.fault, 'code_past_memory');
    assert.strictEqual(past.output.length, 0);
    assertSameListing(kelm, 'top.vz', image(0xfff0, new Array(15).fill(0)));
});

test('a program too large for the machine fails as the command fails', async () => {
    const { kelm } = await loadPageModule();
    // Lines of Xs only (no keyword begins with X): a line of n Xs is a record
    // of 4 + n + 1 bytes. 171 records of 199 bytes and one of 40 fill the
    // 34069 bytes from 0x7AE9 up to the end marker at 0xFFFE-0xFFFF.
    const listing = (lastLength) => {
        let text = '';
        for (let number = 1; number <= 171; ++number) {
            text += `${number} ${'X'.repeat(194)}\r\n`;
        }
        return Buffer.from(`${text}172 ${'X'.repeat(lastLength)}\r\n`, 'latin1');
    };
    const fits = assertSameConversion(kelm, 'fit.bas', listing(35));
    assert.strictEqual(fits.output.length, 24 + 34071);
    const tooLarge = assertSameConversion(kelm, 'fit.bas', listing(36));
    assert.strictEqual(tooLarge.message, 'fit.bas: program too large, line 172 passes address 0xFFFF\n');
    assert.strictEqual(tooLarge.fault, 'too_large');
    assert.strictEqual(tooLarge.output.length, 0);
});

test('the page reads line ends as the commands do: Unix listings as their DOS twins', async (t) => {
    const { kelm } = await loadPageModule();
    const names = sharedListings();
    const inputs = [['guess.bas', guess]];
    for (const name of names) {
        inputs.push([name, fs.readFileSync(path.join(listingsDir, name))]);
    }
    if (names.length === 0) {
        t.diagnostic('no shared listings: only the example is tried');
    }
    let tried = 0;
    for (const [name, crLf] of inputs) {
        const lfOnly = support.lfOnlyTwin(crLf);
        if (lfOnly === null) {
            continue;
        }
        ++tried;
        const page = assertSameConversion(kelm, name, lfOnly);
        assert.ok(Buffer.from(page.output).equals(nativeConvert(kelm, name, crLf).image), `${name}: its twin's image`);
    }
    assert.ok(tried > names.length / 2, `only ${tried} listings without a CR of their own`);
    // Files whose first line end decides otherwise, or holds a byte-order
    // mark: whatever the command makes of them, the page makes the same.
    const cases = ['10 PRINT "A"\r\n20 PRINT "B\nC"\r\n', '10 PRINT "A"\r20 GOTO 10\r',
        '10 PRINT "A"\n20 PRINT "B"\r\n30 END\n', '10 PRINT "A"\n\r20 END\n\r', '\ufeff10 PRINT "HI"\r\n',
        '10 PRINT "\ufeff"\n', '10 PRINT "A\n', '10 END'];
    for (const [index, text] of cases.entries()) {
        assertSameConversion(kelm, `ends${index}.bas`, Buffer.from(text, 'utf8'));
    }
});

test('a listing the command refuses, the page refuses in its words, and its findings say so', async () => {
    const { kelm } = await loadPageModule();
    const refused = [
        [`10 PRINT\r\n20 A$="${'X'.repeat(300)}"\r\n`, 2],
        ['10 PRINT\n70000 END\n', 2],
        ['65535 PRINT\r\nEND\r\n', 2],
        ['10 PRINT\r\n20 PRINT "A\0"\r\n', 2],
    ];
    for (const [index, [text, fileLine]] of refused.entries()) {
        const name = `refused${index}.bas`;
        const bytes = Buffer.from(text, 'latin1');
        const page = assertSameConversion(kelm, name, bytes);
        assert.strictEqual(page.ok, false, name);
        assert.strictEqual(page.fault, 'refused', name);
        assert.strictEqual(page.output.length, 0, name);
        // The finding is the message without the file's name.
        const checked = kelm.check(bytes, name);
        const error = checked.findings.find((finding) => finding.error && finding.fileLine === fileLine);
        assert.ok(error, `${name}: ${JSON.stringify(checked.findings)}`);
        assert.strictEqual(`${name}: ${error.message}\n`, page.message, name);
    }
    // A Windows listing with lines added on Linux: every line end counts.
    const mixed = assertSameConversion(kelm, 'mixed.bas',
        Buffer.from('10 PRINT "A"\r\n20 PRINT "B"\r\n30 PRINT "C"\n40 X=1\nY=2\n50 END\n', 'latin1'));
    assert.strictEqual(mixed.ok, true);
});

test('the view marks the keywords as LIST spells them: a stored remark and ELSE are one keyword each', async () => {
    const { kelm } = await loadPageModule();
    // Each record text with, byte for byte, the length of the keyword that
    // begins there (0 where none does).
    const rows = [
        [[0x8f, 0x41, 0xca, 0x42, 0x3a, 0x95, 0x43], [1, 0, 1, 0, 2, 0, 0]],  // IF A THEN B :ELSE C
        [[0x3a, 0x93, 0xfb, 0x20, 0x48, 0x49], [3, 0, 0, 0, 0, 0]],  // :REM' HI, a remark of its own
        [[0xb2, 0x3a, 0x93, 0xfb, 0x80], [1, 3, 0, 0, 0]],  // PRINT:REM'END: the remark as it stands
        [[0x3a, 0x3a, 0x95], [0, 2, 0]],  // ::ELSE: the first colon is listed
        [[0x22, 0x3a, 0x95, 0x22], [0, 0, 0, 0]],  // ":ELSE" in quotes
        [[0x95, 0xfb], [1, 1]],  // the tokens alone
        [[0x3a, 0x93], [0, 1]],  // :REM without the apostrophe
    ];
    for (const [text, marks] of rows) {
        assert.deepStrictEqual([...kelm.markTokens(Buffer.from(text))], marks, Buffer.from(text).toString('hex'));
    }
});

test('token texts come from the keyword table, and quoted bytes are no tokens', async () => {
    const { kelm } = await loadPageModule();
    assert.strictEqual(kelm.tokenText(0x80), 'END');
    assert.strictEqual(kelm.tokenText(0xbc), 'TAB(');
    assert.strictEqual(kelm.tokenText(0xfa), 'MID$');
    assert.strictEqual(kelm.tokenText(0x85), '');  // a token no text produces
    assert.strictEqual(kelm.tokenText(0x41), '');
    // PRINT "PRINT" 'END : the quoted token bytes stay bytes; a raw
    // apostrophe in code quotes nothing.
    const text = Buffer.from([0xb2, 0x20, 0x22, 0xb2, 0x22, 0xb2, 0x27, 0x80]);
    assert.deepStrictEqual([...kelm.markTokens(text)], [1, 0, 0, 0, 0, 1, 0, 1]);
    // REM END 'END : in a remark the apostrophe quotes to the end.
    const remark = Buffer.from([0x93, 0x20, 0x80, 0x20, 0x27, 0x80]);
    assert.deepStrictEqual([...kelm.markTokens(remark)], [1, 0, 1, 0, 0, 0]);
});

test('the module gives the page the image\'s layout', async () => {
    const { kelm } = await loadPageModule();
    // The magic (4 bytes), the name field (17), the type byte, the load
    // address (2): 24 bytes of header. A record starts with its link and its
    // line number, 2 bytes each; the end marker is a zero link. Type 0xF0
    // is a BASIC program, 0xF1 machine code.
    assert.deepStrictEqual(kelm.imageFormat, {
        magic: 'VZF0', nameOffset: 4, nameSize: 17, typeOffset: 21, loadAddressOffset: 22, headerSize: 24,
        recordHeaderSize: 4, endMarkerSize: 2, basicType: 0xf0, machineCodeType: 0xf1, lastAddress: 0xffff,
    });
});

test('the image view lays out the records the listing read', async () => {
    const { kelm } = await loadPageModule();
    // 10 END / 20 PRINT"A": records at 0x7AE9 (4 + 2 bytes) and 0x7AEF.
    const image = kelm.convert(Buffer.from('10 END\r\n20 PRINT"A"\r\n', 'latin1'), 'two.bas').output;
    const view = kelm.readImage(image, kelm.list(image, 'two.vz'));
    assert.strictEqual(Buffer.from(view.header.magic).toString('latin1'), 'VZF0');
    assert.strictEqual(view.header.type, 0xf0);
    assert.strictEqual(view.header.loadAddress, 0x7ae9);
    assert.deepStrictEqual(view.records.map((r) => [r.address, r.link, r.number, r.text.length]),
        [[0x7ae9, 0x7aef, 10, 1], [0x7aef, 0x7af8, 20, 4]]);
    assert.deepStrictEqual(view.endMarker, { offset: 24 + 6 + 9, address: 0x7af8 });

    const { image: broken, secondRecord } = brokenImage(kelm);
    const brokenView = kelm.readImage(broken, kelm.list(broken, 'broken.vz'));
    assert.strictEqual(brokenView.records.length, 1);
    assert.strictEqual(brokenView.records[0].offset, 24);
    assert.strictEqual(brokenView.endMarker, null);
    assert.ok(secondRecord > 24);
});
