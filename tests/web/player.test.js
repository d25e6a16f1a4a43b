// The player in headless Chromium: what it hands Web Audio to play is
// kelmtape save's samples, from the start at every Play, and Stop stops it.
// Needs kelmtape built natively (it needs libsndfile); skips without it.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');
const { projectDir } = support;

const workDir = support.makeWorkDir(test);

// Runs in the page before its scripts: every start of a buffer source is
// noted with the buffer's samples and the start's arguments, as the
// browser's audio would get them.
function watchPlaying() {
    window.started = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
        window.started.push({ buffer: this.buffer, args, rate: this.context.sampleRate });
        return start.apply(this, args);
    };
}

let page;
let openFile;
support.usePage(test, (opened) => ({ page, openFile } = opened), watchPlaying);

const guess = fs.readFileSync(path.join(projectDir, 'examples', 'guess.bas'));

// How the samples of the index-th start differ from the 16-bit values given
// (each over 32768, as a float holds them exactly).
function compareStarted(index, pcm) {
    return page.evaluate(({ index, base64 }) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const view = new DataView(bytes.buffer);
        const { buffer, args, rate } = window.started[index];
        const played = buffer.getChannelData(0);
        let differing = 0;
        for (let i = 0; i < Math.min(played.length, bytes.length / 2); ++i) {
            differing += played[i] === view.getInt16(2 * i, true) / 32768 ? 0 : 1;
        }
        return { length: played.length, channels: buffer.numberOfChannels, bufferRate: buffer.sampleRate,
            contextRate: rate, args, differing };
    }, { index, base64: pcm.toString('base64') });
}

test('Play hands Web Audio the samples of kelmtape save\'s WAV, from the start each time', support.needsKelmtape, async () => {
    const image = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image;
    assert.strictEqual(support.runCommand(workDir, 'kelmtape', ['save', 'guess.vz']).status, 0);
    const pcm = support.wavData(fs.readFileSync(path.join(workDir, 'guess.wav')));

    await openFile('#image-file', 'guess.vz', image);
    await page.click('#tape-play');
    await page.waitForFunction(() => window.started.length === 1);
    const first = await compareStarted(0, pcm);
    assert.deepStrictEqual(first, { length: pcm.length / 2, channels: 1, bufferRate: 44100, contextRate: 44100,
        args: [], differing: 0 });
    assert.strictEqual(await page.textContent('#player-status'), 'playing guess.vz');
    assert.strictEqual(await page.isEnabled('#player-stop'), true);
    // The time left at the start is the whole tape: its samples at 44,100 Hz.
    const seconds = Math.floor(pcm.length / 2 / 44100);
    assert.match(await page.textContent('#player-time'), /^0:0\d played, 0:\d\d left$/);

    await page.click('#player-stop');
    assert.strictEqual(await page.textContent('#player-status'), 'stopped guess.vz');
    assert.strictEqual(await page.isDisabled('#player-stop'), true);
    assert.strictEqual(await page.textContent('#player-time'), `0:00 played, 0:${String(seconds).padStart(2, '0')} left`);

    // Played again: a new start from the beginning, with the same samples.
    await page.click('#player-play');
    await page.waitForFunction(() => window.started.length === 2);
    assert.deepStrictEqual(await compareStarted(1, pcm), first);

    // The volume control sets the gain the samples pass.
    await page.fill('#player-volume', '0.3');
    assert.strictEqual(await page.textContent('#player-volume-shown'), '30 %');
    await page.click('#player-stop');
});

test('an image that cannot go on tape shows kelmtape\'s message and plays nothing', support.needsKelmtape, async () => {
    const image = Buffer.from(support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image);
    image.writeUInt16LE(0xff80, 22);  // loaded at 0xFF80, it passes 0xFFFF
    fs.writeFileSync(path.join(workDir, 'past.vz'), image);
    const native = support.runCommand(workDir, 'kelmtape', ['save', 'past.vz']);
    assert.strictEqual(native.status, 1);
    const played = await page.evaluate(() => window.started.length);
    await openFile('#image-file', 'past.vz', image);
    await page.click('#tape-play');
    await page.waitForSelector('#player-message:not([hidden])');
    assert.strictEqual(await page.textContent('#player-message'), native.stderr.trimEnd());
    assert.strictEqual(await page.evaluate(() => window.started.length), played);
    assert.strictEqual(await page.isDisabled('#player-play'), true);
});

test('the player follows the image on show: another image opened, it plays that one', support.needsKelmtape, async () => {
    const image = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image;
    const other = support.nativeConvert(workDir, 'two.bas', Buffer.from('10 END\r\n20 PRINT"A"\r\n', 'latin1'),
        'two.vz').image;
    await openFile('#image-file', 'guess.vz', image);
    await page.click('#tape-play');
    await page.waitForSelector('#player-play:not([disabled])');
    assert.strictEqual(await page.textContent('#player-name'), 'guess.vz');

    await openFile('#image-file', 'two.vz', other);
    // Nothing of guess.vz is left to play: the player is gone until Play.
    assert.strictEqual(await page.isHidden('#player'), true);
    assert.strictEqual(await page.isDisabled('#player-play'), true);
    assert.strictEqual(await page.isDisabled('#player-stop'), true);
    const played = await page.evaluate(() => window.started.length);
    await page.click('#tape-play');
    await page.waitForFunction((count) => window.started.length === count + 1, played);
    assert.strictEqual(await page.textContent('#player-name'), 'two.vz');
    assert.strictEqual(await page.textContent('#player-status'), 'playing two.vz');
    await page.click('#player-stop');
});

test('the player follows the files of the recording on show', support.needsKelmtape, async () => {
    support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz');
    assert.strictEqual(support.runCommand(workDir, 'kelmtape', ['save', 'guess.vz']).status, 0);
    const recording = fs.readFileSync(path.join(workDir, 'guess.wav'));
    for (const name of ['first.wav', 'second.wav']) {
        await openFile('#recording-file', name, recording);
        await page.waitForSelector('#recording-files li button.play');
        // The player of the first recording's file is gone with its list.
        assert.strictEqual(await page.isHidden('#player'), true);
        const played = await page.evaluate(() => window.started.length);
        await page.click('#recording-files li button.play');
        await page.waitForFunction((count) => window.started.length === count + 1, played);
        assert.strictEqual(await page.textContent('#player-status'), 'playing GUESS.vz');
        assert.strictEqual(await page.locator('#recording-files #player').count(), 1);
    }
    await page.click('#player-stop');
});

test('a screenshot of the player', support.needsKelmtape, async () => {
    const image = support.nativeConvert(workDir, 'guess.bas', guess, 'guess.vz').image;
    await openFile('#image-file', 'guess.vz', image);
    await page.click('#tape-play');
    await page.click('#player summary');
    await page.waitForTimeout(1200);
    fs.mkdirSync(support.screenshotDir, { recursive: true });
    await page.locator('#player').screenshot({ path: path.join(support.screenshotDir, 'player.png') });
    await page.click('#player-stop');
});
