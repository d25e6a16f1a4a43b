// "Record from the microphone or line-in" in headless Chromium, whose fake
// capture device plays a tape's WAV file once: the files appear in the list
// while it records, the same files kelmtape load finds on that WAV, with no
// gap in the input past the 30 s at which Chromium moves a silent audio
// context's output; the recording is offered as a WAV file that kelmtape
// load reads to the same images. Needs kelmtape built natively.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');

const workDir = support.makeWorkDir(test);
const rate = 44100;

// The lines of kelmtape load without where each file starts and the image
// it names: the live recording starts a moment before the tape does.
const lineCore = (line) => line.trimEnd().replace(/^\d+:\d\d\.\d {2}/, '').replace(/ {2}\S+\.vz$/, '');

// Five programs, one after the other: some 33 s of tape.
function tape() {
    const listings = [['guess.bas', fs.readFileSync(path.join(support.projectDir, 'examples', 'guess.bas'))],
        ['end.bas', Buffer.from('10 END\r\n')], ['hello.bas', Buffer.from('10 PRINT "HELLO"\r\n20 GOTO 10\r\n')],
        ['count.bas', Buffer.from('10 FOR I=1 TO 10\r\n20 PRINT I\r\n30 NEXT I\r\n')],
        ['loop.bas', Buffer.from('10 GOTO 10\r\n')]];
    const wavs = listings.map(([name, listing]) => {
        const imageName = name.replace('.bas', '.vz');
        assert.ok(support.nativeConvert(workDir, name, listing, imageName).ok);
        assert.strictEqual(support.runCommand(workDir, 'kelmtape', ['save', imageName]).status, 0);
        return fs.readFileSync(path.join(workDir, name.replace('.bas', '.wav')));
    });
    return support.joinedWav(wavs, rate);
}

test('a tape recorded from the sound input: its files as they end, no gaps, the recording as WAV',
    support.needsKelmtape, async () => {
        const wav = tape();
        const tapePath = path.join(workDir, 'tape.wav');
        fs.writeFileSync(tapePath, wav);
        const duration = (wav.length - 44) / 2 / rate;
        assert.ok(duration > 31, `${duration} s of tape`);
        const native = support.nativeLoad(workDir, 'tape.wav', wav);
        assert.strictEqual(native.status, 0);
        assert.strictEqual(native.lines.length, 5);

        const { page, download, close } = await support.openPage(undefined, [
            '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
            `--use-file-for-fake-audio-capture=${tapePath}%noloop`]);
        try {
            await page.click('#live-record');
            await page.waitForSelector('body[data-recording="true"]');
            // The first file shows while the tape still plays.
            await page.waitForSelector('#recording-files li', { timeout: 30000 });
            assert.strictEqual(await page.getAttribute('body', 'data-recording'), 'true');
            assert.match(await page.textContent('#live-level-text'), /^-?\d+ dB/);
            await page.waitForTimeout(Math.max(0, duration * 1000 - 10000));
            await page.waitForFunction((count) => document.querySelectorAll('#recording-files li').length >= count,
                native.lines.length, { timeout: 20000 });
            await page.waitForTimeout(1500);
            await page.click('#live-stop');
            await page.waitForSelector('body[data-recorded]', { timeout: 20000 });

            const lines = await page.$$eval('#recording-files li .line', (items) => items.map((item) => item.textContent));
            assert.deepStrictEqual(lines.map(lineCore), native.lines.map(lineCore));
            assert.strictEqual(await page.isHidden('#live-message'), true,
                `no gaps: ${await page.textContent('#live-message')}`);
            const zip = support.readZip((await download('#download-all')).bytes);
            assert.deepStrictEqual(Object.keys(zip).sort(), Object.keys(native.images).filter((f) => f !== 'tape.wav').sort());
            for (const [file, bytes] of Object.entries(zip)) {
                assert.ok(bytes.equals(native.images[file]), file);
            }
            // The recording as kept: kelmtape load finds the same images on it.
            const kept = await download('#recording-wav');
            assert.match(kept.name, /^recording-.*\.wav$/);
            const again = support.nativeLoad(workDir, kept.name, kept.bytes);
            assert.strictEqual(again.status, 0, again.stderr);
            assert.deepStrictEqual(again.lines.map(lineCore), native.lines.map(lineCore));
        } finally {
            await close();
        }
    });
