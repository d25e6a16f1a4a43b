// A recording read in headless Chromium: the overview draws each file's span
// where kelmtape load found it, coloured by its result, and marks where a
// file broke off; "Download all" gives the files kelmtape load writes.
// Needs kelmtape built natively (it needs libsndfile); skips without it.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');

const workDir = support.makeWorkDir(test);

let page;
let openFile;
let download;
support.usePage(test, (opened) => ({ page, openFile, download } = opened));

const rate = 44100;

// m:ss.t, as kelmtape load prints where a file starts, in seconds.
const printedSeconds = (line) => {
    const [, minutes, seconds] = /^(\d+):(\d\d\.\d)/.exec(line);
    return 60 * Number(minutes) + Number(seconds);
};

// The overview's colour at a time and a height (0 the top, 1 the bottom) of
// its canvas, as [r, g, b, a].
function overviewColour(seconds, duration, height) {
    return page.evaluate(({ seconds, duration, height }) => {
        const canvas = document.getElementById('overview');
        // The pixel that holds the point, not the one nearest it.
        const x = Math.min(Math.floor((seconds / duration) * canvas.width), canvas.width - 1);
        const y = Math.min(Math.round(height * canvas.height), canvas.height - 1);
        return Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data);
    }, { seconds, duration, height });
}

const colours = { ok: [0x2e, 0x7d, 0x32, 255], damaged: [0xc6, 0x28, 0x28, 255] };

test('the overview draws each file where kelmtape load found it, and where it broke off', support.needsKelmtape, async () => {
    const { dropout, dropoutSeconds, starts } = support.dropoutTapes(workDir);
    const native = support.nativeLoad(workDir, 'dropout.wav', dropout);
    assert.strictEqual(native.lines.length, 3);
    await openFile('#recording-file', 'dropout.wav', dropout);
    const files = await page.evaluate(() => Array.from(document.querySelectorAll('#recording-files li'),
        (item) => ({ ...item.dataset })));
    assert.deepStrictEqual(files.map((file) => file.result), ['damaged', 'ok', 'ok']);
    // The decoder's own figures: each file starts where kelmtape load says
    // (to its tenth of a second), and the first breaks off at the dropout.
    for (const [index, file] of files.entries()) {
        assert.ok(Math.abs(Number(file.start) - printedSeconds(native.lines[index])) <= 0.05, `file ${index + 1}'s start`);
        assert.ok(Number(file.end) > Number(file.start));
    }
    assert.ok(Math.abs(Number(files[0].faultSeconds) - dropoutSeconds) <= 0.01,
        `the fault at ${files[0].faultSeconds} s, the dropout at ${dropoutSeconds} s`);
    assert.strictEqual(files[1].faultSeconds, undefined);

    const duration = dropout.length / 2 / rate;  // near enough: the header is 44 bytes
    // The band below the level, 5 px above the axis, has each file's colour
    // half-way through its span; the silence between files has none.
    const band = await page.evaluate(() => {
        const canvas = document.getElementById('overview');
        const scale = window.devicePixelRatio || 1;
        return 1 - (16 + 5) * scale / canvas.height;
    });
    const spans = native.lines.map((line, index) => ({
        start: printedSeconds(line),
        result: index === 0 ? 'damaged' : 'ok',
    }));
    for (const [index, span] of spans.entries()) {
        // The leader begins after each rendering's second of silence.
        assert.ok(Math.abs(span.start - (starts[index] + 1)) <= 0.05, `file ${index + 1} at ${span.start} s`);
        assert.deepStrictEqual(await overviewColour(span.start + 0.3, duration, band), colours[span.result],
            `file ${index + 1}'s span`);
        assert.deepStrictEqual((await overviewColour(span.start - 0.5, duration, band))[3], 0,
            `no span before file ${index + 1}`);
    }
    // The mark of the fault: the wave area is the damaged colour at its top.
    const faultSeconds = await page.evaluate(() => {
        const line = document.querySelector('#recording-files li .line').textContent;
        return /(?:damaged|cut short|signal lost) at (\d+):(\d\d\.\d)/.exec(line).slice(1).map(Number);
    });
    assert.ok(Math.abs(60 * faultSeconds[0] + faultSeconds[1] - dropoutSeconds) <= 0.1, 'kelmtape load says where');
    // The mark is two pixels wide about the fault, which lies within 10 ms
    // of the dropout (checked above): the pixel that holds the fault is
    // wholly inside it, whichever way the fault falls between pixels.
    assert.deepStrictEqual(await overviewColour(Number(files[0].faultSeconds), duration, 0.05), colours.damaged,
        'the fault mark');
    assert.match(await page.getAttribute('#overview', 'aria-label'),
        /^The level of dropout\.wav over its 0:\d\d \(minutes:seconds\), 3 files found: 2 read well, 1 damaged$/);
    assert.deepStrictEqual(await page.$$eval('#overview-legend li', (items) => items.map((item) => item.textContent)),
        ['read well', 'damaged']);
    fs.mkdirSync(support.screenshotDir, { recursive: true });
    await page.locator('#recording').screenshot({ path: path.join(support.screenshotDir, 'recording.png') });
});

test('"Download all" gives one zip named after the recording, of the files kelmtape load writes', support.needsKelmtape, async () => {
    const { three, dropout } = support.dropoutTapes(workDir);
    for (const [name, wav] of [['three.wav', three], ['dropout.wav', dropout]]) {
        const native = support.nativeLoad(workDir, name, wav);
        assert.strictEqual(Object.keys(native.images).length, 3, name);
        await openFile('#recording-file', name, wav);
        const zip = await download('#download-all');
        assert.strictEqual(zip.name, name.replace('.wav', '.zip'));
        const files = support.readZip(zip.bytes);
        assert.deepStrictEqual(Object.keys(files).sort(), Object.keys(native.images).sort(), name);
        for (const [file, bytes] of Object.entries(files)) {
            assert.ok(bytes.equals(native.images[file]), `${name}: ${file}`);
        }
    }
});
