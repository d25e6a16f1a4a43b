// The page's tape code against kelmtape: the same WAV file from an image,
// and the same files, lines and names from a recording.
// Needs kelmtape built natively (it needs libsndfile); skips without it.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

const support = require('./test_support.js');
const { projectDir, listingsDir, loadPageModule, sharedListings } = support;

const workDir = support.makeWorkDir(test);

// The images of the example, of two small programs and of some shared
// listings (every tenth, and the largest).
function sampleImages(kelm) {
    const listings = [['guess.bas', fs.readFileSync(path.join(projectDir, 'examples', 'guess.bas'))],
        ['end.bas', Buffer.from('10 END\r\n')], ['hello.bas', Buffer.from('10 PRINT "HELLO"\r\n20 GOTO 10\r\n')]];
    const names = sharedListings();
    const sizes = names.map((name) => fs.statSync(path.join(listingsDir, name)).size);
    const largest = names[sizes.indexOf(Math.max(...sizes))];
    for (const name of names.filter((n, index) => index % 10 === 0 || n === largest)) {
        listings.push([name, fs.readFileSync(path.join(listingsDir, name))]);
    }
    return listings.map(([name, bytes]) => [kelm.imageName(name), Buffer.from(kelm.convert(bytes, name).output)]);
}

// kelmtape save NAME in the work folder: the WAV file it writes.
function nativeSave(name, image) {
    fs.writeFileSync(path.join(workDir, name), image);
    const run = support.runCommand(workDir, 'kelmtape', ['save', name]);
    return { ...run, wav: run.status === 0 ? fs.readFileSync(path.join(workDir, name.replace(/\.vz$/, '.wav'))) : null };
}

// kelmtape load NAME in an empty folder: its lines and the images it wrote.
const nativeLoad = (name, wav) => support.nativeLoad(workDir, name, wav);

// A 16-bit WAV file's samples as a browser decodes them (full scale 32768).
function wavSamples(wav) {
    const data = support.wavData(wav);
    const samples = new Float32Array(data.length / 2);
    for (let i = 0; i < samples.length; ++i) {
        samples[i] = data.readInt16LE(2 * i) / 32768;
    }
    return samples;
}

// The page's reading of a 16-bit WAV file.
function pageLoad(kelm, wav) {
    const samples = wavSamples(wav);
    const files = [];
    const progress = [];
    kelm.readRecording(wav.readUInt32LE(24), [samples], (file) => files.push(file), (seconds) => progress.push(seconds));
    return { files, progress };
}

test('an image gives the WAV file kelmtape save writes, byte for byte', support.needsKelmtape, async () => {
    const { kelm } = await loadPageModule();
    for (const [name, image] of sampleImages(kelm)) {
        const native = nativeSave(name, image);
        assert.strictEqual(native.status, 0, native.stderr);
        const page = kelm.saveTape(image, name);
        assert.strictEqual(page.message, '');
        assert.strictEqual(kelm.tapeAudioName(name), name.replace(/\.vz$/, '.wav'));
        assert.ok(Buffer.from(page.output).equals(native.wav), `${name}: the WAV file`);
    }
});

test('images that cannot go on tape fail with kelmtape\'s messages', support.needsKelmtape, async () => {
    const { kelm } = await loadPageModule();
    const image = sampleImages(kelm)[0][1];
    const pastEnd = Buffer.from(image);
    pastEnd.writeUInt16LE(0xff80, 22);  // 188 bytes from 0xFF80 pass 0xFFFF
    const otherType = Buffer.from(image);
    otherType[21] = 0xf2;
    for (const [name, bytes] of [['short.vz', image.subarray(0, 20)], ['past.vz', pastEnd], ['type.vz', otherType]]) {
        const native = nativeSave(name, bytes);
        const page = kelm.saveTape(bytes, name);
        assert.strictEqual(native.status, 1);
        assert.strictEqual(page.ok, false);
        assert.strictEqual(page.message, native.stderr, name);
    }
});

test('a recording gives the files, lines and names kelmtape load gives', support.needsKelmtape, async () => {
    const { kelm } = await loadPageModule();
    const images = sampleImages(kelm).slice(0, 3);
    const wavs = images.map(([name, image]) => nativeSave(name, image).wav);
    const three = support.joinedWav(wavs, 44100);
    // Half a second of silence in the first program's data, which ends about
    // 1.3 s before its recording does (a second of silence, the trailer).
    const dropout = Buffer.from(three);
    const cutAt = 44 + support.wavData(wavs[0]).length - 2 * Math.round(2.2 * 44100);
    dropout.fill(0, cutAt, cutAt + 2 * 22050);
    // The same program twice: the second gets a name of its own.
    const twice = support.joinedWav([wavs[0], wavs[0]], 44100);
    // Two copies, each with 20 ms of silence in its data, in different
    // places: a third file is mended from them.
    const copyAt = (seconds) => {
        const copy = Buffer.from(wavs[0]);
        const at = copy.length - 2 * Math.round(seconds * 44100);
        copy.fill(0, at, at + 2 * 882);
        return copy;
    };
    const copies = support.joinedWav([copyAt(2.2), copyAt(3.0)], 44100);
    for (const [name, wav, expected] of [['three.wav', three, 3], ['dropout.wav', dropout, 3], ['twice.wav', twice, 2],
        ['copies.wav', copies, 3]]) {
        const native = nativeLoad(name, wav);
        const page = pageLoad(kelm, wav);
        assert.deepStrictEqual(page.files.map((file) => file.message), native.lines, name);
        assert.strictEqual(page.files.length, expected, name);
        for (const file of page.files) {
            const written = fs.readFileSync(path.join(native.folder, file.fileName));
            assert.ok(Buffer.from(file.output).equals(written), `${name}: ${file.fileName}`);
        }
        assert.ok(page.progress.length > 1 && page.progress.every((s, i) => i === 0 || s >= page.progress[i - 1]));
    }
    const mended = pageLoad(kelm, copies).files;
    assert.match(mended[2].message, /mended from 2 copies/);
    assert.ok(Buffer.from(mended[2].output).equals(images[0][1]));
    const cut = pageLoad(kelm, dropout).files;
    assert.strictEqual(cut[0].ok, false);
    assert.match(cut[0].fileName, /\.bad\.vz$/);
    assert.deepStrictEqual(pageLoad(kelm, three).files.map((file) => Buffer.from(file.output)), images.map(([, image]) => image));
});

test('a file whose lost link its chain gives back is read well, as kelmtape load reads it', support.needsKelmtape, async () => {
    const { kelm } = await loadPageModule();
    const image = support.linkedProgramImage();
    const wav = nativeSave('bas.vz', image).wav;
    // The data begins 4.489 s in, a byte lasts 12.96 ms: 5 ms of silence
    // at 10.004 s fall on record 17's link, at 0x7AE9 + 425 = 0x7C92.
    const lost = Buffer.from(wav);
    const at = 44 + 2 * Math.round(10.004 * 44100);
    lost.fill(0, at, at + 2 * Math.round(0.005 * 44100));
    const native = nativeLoad('lost.wav', lost);
    const page = pageLoad(kelm, lost).files;
    assert.deepStrictEqual(page.map((file) => file.message), native.lines);
    assert.strictEqual(native.status, 0);
    assert.strictEqual(page.length, 1);
    assert.match(page[0].message, /1002 bytes {2}ok {2}repaired [23] bytes at 0x7C9[12] \(links\) {2}BAS\.vz\n$/);
    assert.strictEqual(page[0].ok, true);
    assert.strictEqual(page[0].result, 'ok');
    assert.strictEqual(page[0].fileName, 'BAS.vz');
    assert.ok(Buffer.from(page[0].output).equals(image));
});

test('a window read again shows the half-cycles, bits and bytes the decoder read there', support.needsKelmtape, async () => {
    const { kelm } = await loadPageModule();
    const { three, dropout, dropoutSeconds, images } = support.dropoutTapes(workDir);
    const imageHeaderSize = 24;  // the image's header before the data
    for (const [name, wav] of [['three.wav', three], ['dropout.wav', dropout]]) {
        const reader = kelm.openRecording(44100, [wavSamples(wav)]);
        const files = [];
        reader.read((file) => files.push(file), () => {});
        try {
            for (const [index, file] of files.entries()) {
                const { leader, header, data, end } = file.parts;
                assert.ok(leader === file.start && leader < header && header < data && data < end && end === file.end,
                    `${name}: file ${index + 1}'s parts in order`);
                const trace = reader.trace(data, end, file.channel);
                assert.strictEqual(trace.truncated, false);
                const read = trace.bytes.filter((byte) => byte.part === 'data');
                const expected = images[index].subarray(imageHeaderSize);
                assert.deepStrictEqual(read.map((byte) => byte.offset), Array.from(expected, (_, i) => i),
                    `${name}: file ${index + 1}, every offset once`);
                // Each bit is a short cycle, then two more or a long one:
                // a rendering holds no half-cycle of any other length, and
                // eight bits a byte.
                const lost = name === 'dropout.wav' && index === 0;
                if (!lost) {
                    assert.deepStrictEqual(Buffer.from(read.map((byte) => byte.value)), Buffer.from(expected));
                    assert.deepStrictEqual(trace.halves.filter((half) => half.kind === 'other'), []);
                    assert.ok(trace.halves.every((half) => half.length > 0 && half.start >= data - 0.01));
                    const first = read[0].start;
                    const last = read[read.length - 1].start;
                    assert.strictEqual(trace.bits.filter((bit) => bit.start >= first && bit.start < last).length,
                        8 * (read.length - 1));
                } else {
                    // Up to the dropout the bytes are the image's.
                    const before = read.filter((byte) => byte.start < dropoutSeconds - 0.02);
                    assert.ok(before.length > 10);
                    assert.ok(before.every((byte) => byte.value === expected[byte.offset]));
                    assert.ok(Math.abs(file.faults[0] - dropoutSeconds) <= 0.01);
                }
            }
            // A short window read from the state kept before it (every few
            // seconds) gives what the whole file's reading gave there: in
            // the dropout's tape, where the stream was found again.
            const file = files[0];
            const from = name === 'dropout.wav' ? dropoutSeconds + 0.6 : file.parts.data + 1.7;
            const whole = reader.trace(file.parts.data, file.end, 0);
            const window = reader.trace(from, from + 0.1, 0);
            const inWindow = (event) => event.start >= from && event.start <= from + 0.1;
            assert.ok(window.bytes.length >= 6);
            assert.deepStrictEqual(window.bytes, whole.bytes.filter(inWindow));
            assert.deepStrictEqual(window.halves, whole.halves.filter(inWindow));
        } finally {
            reader.free();
        }
    }
    // A stereo transfer with the signal on its second channel only: the
    // files are read from it, and so are their windows.
    const samples = wavSamples(three);
    const reader = kelm.openRecording(44100, [new Float32Array(samples.length), samples]);
    const files = [];
    reader.read((file) => files.push(file), () => {});
    try {
        assert.deepStrictEqual(files.map((file) => file.channel), [1, 1, 1]);
        const { data, end } = files[2].parts;
        const read = reader.trace(data, end, 1).bytes.filter((byte) => byte.part === 'data');
        assert.deepStrictEqual(Buffer.from(read.map((byte) => byte.value)), images[2].subarray(imageHeaderSize));
    } finally {
        reader.free();
    }
});

test('a recording of silence holds no program', support.needsKelmtape, async () => {
    const { kelm } = await loadPageModule();
    const silence = support.joinedWav([], 44100);
    const withData = Buffer.concat([silence.subarray(0, 40), Buffer.from([0x88, 0x58, 0x01, 0]), Buffer.alloc(88200)]);
    const native = nativeLoad('quiet.wav', withData);
    assert.strictEqual(native.status, 1);
    assert.strictEqual(native.lines.length, 0);
    assert.deepStrictEqual(pageLoad(kelm, withData).files, []);
    assert.strictEqual(kelm.noProgramMessage('quiet.wav'), native.stderr);
});
