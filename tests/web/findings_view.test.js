// kelmcheck's findings beside the editor in headless Chromium: the page finds
// what the native kelmcheck finds in the same listing, and each finding
// brings the editor to its line.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');

const workDir = support.makeWorkDir(test);

let page;
support.usePage(test, (opened) => ({ page } = opened));

async function typeProgram(text, name) {
    await page.fill('#program-name', name);
    await page.fill('#editor', text);
    await page.waitForSelector('#editor[data-converted="true"]');
}

// A hidden word that runs (a warning), a name that holds a keyword and a jump
// to a missing line (errors), nothing inside the string, a remark the PRINT
// statement cannot take (an error) and a character of two bytes (a warning).
const listing = '10 PRINT MEM\n20 SCORE=5\n\n30 GOTO 99\n40 PRINT "GOTO 99"\n' +
    '50 PRINT "RIGHT!" REM X\n60 PRINT "NA\u00CFVE"\n';

// The module's findings are the command's, line for line, for the example,
// the fuzz seeds and every shared listing.
test('the module finds what kelmcheck finds', async () => {
    const { kelm } = await support.loadPageModule();
    const inputs = [['guess.bas', fs.readFileSync(path.join(support.projectDir, 'examples', 'guess.bas'))]];
    const seedsDir = path.join(support.projectDir, 'fuzz', 'seeds');
    for (const name of fs.readdirSync(seedsDir).sort()) {
        inputs.push([name, fs.readFileSync(path.join(seedsDir, name))]);
    }
    for (const name of support.sharedListings()) {
        inputs.push([name, fs.readFileSync(path.join(support.listingsDir, name))]);
    }
    for (const [name, bytes] of inputs) {
        const native = support.runNative(workDir, 'kelmcheck', name, bytes);
        const checked = kelm.check(bytes, name);
        assert.strictEqual(checked.read, true, name);
        const texts = checked.findings.map((finding) => `${finding.text}\n`).join('');
        assert.strictEqual(texts, native.stdout.toString('utf8'), `${name}: findings`);
        assert.strictEqual(native.status, checked.findings.some((finding) => finding.error) ? 1 : 0, name);
    }
});

test('the findings are kelmcheck\'s, each linked to its line', async () => {
    const native = support.runNative(workDir, 'kelmcheck', 'CHECK.bas', Buffer.from(listing));
    assert.strictEqual(native.status, 1);
    const expected = native.stdout.toString('utf8').trimEnd().split('\n');
    assert.strictEqual(expected.length, 5);
    assert.match(expected[3], /:6: error: line 50: \?SYNTAX ERROR: a remark cannot follow a PRINT item/);
    assert.match(expected[4], /:7: warning: line 60: "\u00CF" is two bytes/);

    await typeProgram(listing, 'CHECK');
    const shown = await page.$$eval('#findings li a', (links) => links.map((link) => link.title));
    assert.deepStrictEqual(shown, expected);
    assert.strictEqual(await page.textContent('#findings-summary'), '3 errors, 2 warnings:');
    assert.deepStrictEqual(await page.$$eval('#findings li', (items) => items.map((item) => item.className)),
        ['finding warning', 'finding error', 'finding error', 'finding error', 'finding warning']);

    // The third finding is on the listing's fourth line, after the empty one.
    await page.click('#findings li:nth-child(3) a');
    const selected = await page.evaluate(() => {
        const editor = document.getElementById('editor');
        return [document.activeElement.id, editor.value.slice(editor.selectionStart, editor.selectionEnd)];
    });
    assert.deepStrictEqual(selected, ['editor', '30 GOTO 99']);

    // And a statement's syntax error brings the editor to its line too.
    await page.click('#findings li:nth-child(4) a');
    const statement = await page.evaluate(() => {
        const editor = document.getElementById('editor');
        return editor.value.slice(editor.selectionStart, editor.selectionEnd);
    });
    assert.strictEqual(statement, '50 PRINT "RIGHT!" REM X');
});

test('a clean listing says that nothing was found', async () => {
    await typeProgram('10 PRINT "HI"\n20 GOTO 10\n', 'CLEAN');
    assert.strictEqual(await page.$$eval('#findings li', (items) => items.length), 0);
    assert.match(await page.textContent('#findings-summary'), /^Nothing found/);
});
