// The detail view of a recording in headless Chromium: a file's line brings
// it to the file, drawn where kelmtape load says the file starts; a fault
// brings it to where the decoder lost the signal, at the dropout made here;
// zoomed in, the bytes it shows at an offset are the image's bytes there.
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
support.usePage(test, (opened) => ({ page, openFile } = opened));

// m:ss.t, as kelmtape load prints where a file starts, in seconds.
const printedSeconds = (line) => {
    const [, minutes, seconds] = /^(\d+):(\d\d\.\d)/.exec(line);
    return 60 * Number(minutes) + Number(seconds);
};

// The image's header before the data, as the image format lays it out.
const imageHeaderSize = 24;

const detailView = () => page.evaluate(() => {
    const canvas = document.getElementById('detail');
    return {
        start: Number(canvas.dataset.start),
        span: Number(canvas.dataset.span),
        shown: canvas.dataset.shown,
        faults: canvas.dataset.faults === '' ? [] : canvas.dataset.faults.split(' ').map(Number),
        label: canvas.getAttribute('aria-label'),
        focused: document.activeElement === canvas,
    };
});

// Waits until the view shows the samples and the decoder's events.
const samplesShown = () => page.waitForSelector('#detail[data-shown="samples"]');

// The seconds at which the band of the files' parts (below the time marks)
// is first coloured, from the left of the view.
const firstColouredSeconds = () => page.evaluate(() => {
    const canvas = document.getElementById('detail');
    const scale = window.devicePixelRatio || 1;
    const y = Math.round((18 + 7) * scale);
    const row = canvas.getContext('2d').getImageData(0, y, canvas.width, 1).data;
    for (let x = 0; x < canvas.width; ++x) {
        if (row[4 * x + 3] > 0) {
            const start = Number(canvas.dataset.start);
            return start + (x / canvas.width) * Number(canvas.dataset.span);
        }
    }
    return null;
});

test('a file\'s line brings the detail view to the file, drawn where kelmtape load says it starts', support.needsKelmtape, async () => {
    const { dropout } = support.dropoutTapes(workDir);
    const native = support.nativeLoad(workDir, 'dropout.wav', dropout);
    assert.strictEqual(native.lines.length, 3);
    await openFile('#recording-file', 'dropout.wav', dropout);
    const whole = await detailView();
    assert.strictEqual(whole.start, 0);
    assert.strictEqual(whole.shown, 'level');
    const buttons = page.locator('#recording-files .line-button');
    for (const [index, line] of native.lines.entries()) {
        const file = await page.evaluate((i) => ({ ...document.querySelectorAll('#recording-files li')[i].dataset }), index);
        await buttons.nth(index).click();
        const view = await detailView();
        assert.ok(view.start <= Number(file.start) && view.start + view.span >= Number(file.end),
            `file ${index + 1} (${file.start} to ${file.end} s) in the view ${view.start} + ${view.span} s`);
        assert.ok(view.focused, 'the view has the focus, for the keys');
        const pixel = view.span / (await page.evaluate(() => document.getElementById('detail').width));
        const drawn = await firstColouredSeconds();
        assert.ok(Math.abs(drawn - printedSeconds(line)) <= 0.05 + pixel,
            `file ${index + 1} drawn from ${drawn} s, kelmtape load says ${line.trim()}`);
    }
});

test('a fault brings the detail view to the dropout, marked within 10 ms of it', support.needsKelmtape, async () => {
    const { dropout, dropoutSeconds } = support.dropoutTapes(workDir);
    await openFile('#recording-file', 'dropout.wav', dropout);
    await page.click('#recording-files li:first-child button.fault');
    await samplesShown();
    const view = await detailView();
    assert.strictEqual(view.faults.length, 1, view.label);
    const [fault] = view.faults;
    assert.ok(Math.abs(fault - dropoutSeconds) <= 0.01, `the fault at ${fault} s, the dropout at ${dropoutSeconds} s`);
    assert.ok(view.start < fault && fault < view.start + view.span);
    // The mark is drawn across the rows, in the fault colour, at its time.
    const colour = await page.evaluate((seconds) => {
        const canvas = document.getElementById('detail');
        const x = Math.round(((seconds - Number(canvas.dataset.start)) / Number(canvas.dataset.span)) * canvas.width);
        return Array.from(canvas.getContext('2d').getImageData(x, Math.round(canvas.height * 0.6), 1, 1).data);
    }, fault);
    assert.deepStrictEqual(colour, [0xc6, 0x28, 0x28, 255]);
    // Before the fault the decoder read half-cycles.
    assert.match(view.label, /; [1-9]\d* half-cycles, \d+ bytes?$/);
    // The status says the same once the view rests.
    await page.waitForFunction(() => {
        const said = document.getElementById('detail').getAttribute('aria-label').replace('The signal in detail: ', '');
        return document.getElementById('detail-status').textContent.startsWith(said);
    });
    fs.mkdirSync(support.screenshotDir, { recursive: true });
    await page.locator('#detail-part').screenshot({ path: path.join(support.screenshotDir, 'detail.png') });
    // A click on the overview near the fault's mark brings the view there too.
    await page.click('#detail-whole');
    const box = await page.locator('#overview').boundingBox();
    await page.evaluate(() => delete document.getElementById('detail').dataset.shown);
    const seconds = await page.evaluate(() => Number(document.querySelector('#recording-files li').dataset.faultSeconds));
    const recordingSeconds = await page.evaluate(() => document.querySelector('#recording-progress').max);
    await page.mouse.click(box.x + (seconds / recordingSeconds) * box.width + 2, box.y + box.height / 2);
    await samplesShown();
    assert.deepStrictEqual((await detailView()).faults, [fault]);
});

test('zoomed in, the bytes the detail view shows at an offset are the image\'s bytes there', support.needsKelmtape, async () => {
    const { dropout, images } = support.dropoutTapes(workDir);
    await openFile('#recording-file', 'dropout.wav', dropout);
    // An offset before the dropout in the first file, and a few in the others.
    for (const [index, offset] of [[0, 10], [0, 0], [1, 3], [2, images[2].length - imageHeaderSize - 1]]) {
        await page.locator('#recording-files .line-button').nth(index).click();
        await page.fill('#detail-offset', String(offset));
        await page.click('#detail-go');
        await page.waitForSelector(`#detail-bytes tr[data-part="data"][data-offset="${offset}"]`);
        const rows = await page.$$eval('#detail-bytes tbody tr', (trs) => trs.map((tr) => ({ ...tr.dataset })));
        const row = rows.find((r) => r.part === 'data' && Number(r.offset) === offset);
        assert.strictEqual(Number(row.value), images[index][imageHeaderSize + offset], `file ${index + 1}, offset ${offset}`);
        if (index > 0) {
            for (const r of rows.filter((each) => each.part === 'data')) {
                assert.strictEqual(Number(r.value), images[index][imageHeaderSize + Number(r.offset)],
                    `file ${index + 1}, offset ${r.offset}`);
            }
        }
    }
});

test('keys and buttons move and zoom the detail view, which fits a narrow screen', support.needsKelmtape, async () => {
    const { three } = support.dropoutTapes(workDir);
    await openFile('#recording-file', 'three.wav', three);
    await page.locator('#recording-files .line-button').first().click();
    const before = await detailView();
    await page.keyboard.press('+');
    const zoomed = await detailView();
    assert.ok(Math.abs(zoomed.span - before.span / 2) < 1e-9);
    assert.ok(Math.abs(zoomed.start + zoomed.span / 2 - (before.start + before.span / 2)) < 1e-9, 'about the middle');
    await page.keyboard.press('ArrowRight');
    const moved = await detailView();
    assert.ok(Math.abs(moved.start - (zoomed.start + zoomed.span / 10)) < 1e-9);
    await page.keyboard.press('-');
    assert.ok(Math.abs((await detailView()).span - before.span) < 1e-9);
    await page.click('#detail-zoom-in');
    assert.ok(Math.abs((await detailView()).span - before.span / 2) < 1e-9);
    await page.click('#detail-whole');
    assert.strictEqual((await detailView()).start, 0);
    // Tab reaches the view from its controls.
    await page.focus('#detail-go');
    await page.keyboard.press('Tab');
    assert.ok((await detailView()).focused);

    await page.setViewportSize({ width: 360, height: 800 });
    const overflow = await page.evaluate(() => {
        const part = document.getElementById('detail-part');
        return { part: part.scrollWidth - part.clientWidth, page: document.documentElement.scrollWidth - 360 };
    });
    assert.deepStrictEqual(overflow, { part: 0, page: 0 });
    await page.setViewportSize({ width: 1000, height: 1300 });
});
