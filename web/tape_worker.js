// The page's tape work in the background, so that a long recording or a long
// program never freezes the page. A "read" job brings a recording's samples
// in one message: its level summary (which the overview and the detail view
// draw from) goes back first, then every file found
// as soon as the decoder (kelmtape load's) has read it, between progress
// reports. A "render" job brings an image: its tape audio (kelmtape save's
// WAV file) goes back, with its samples as Web Audio plays them. The
// recording read last stays here: a "window" job gets the samples of a
// stretch of one channel and what the decoder saw there, read again from the
// state the first reading had; a "byte" job finds where a byte of a file's
// data begins. A recording made on the page comes as it plays: "live-start"
// opens it, each "live" job brings a stretch of its samples (the files
// found in it go back at once, with how far the reading has got, what it is
// in and the stretch's peak), and "live-stop" finishes it: the level summary, the
// last files and the recording as a WAV file go back, and it stays here as
// a recording read from a file does.
'use strict';

importScripts('kelmtok.js', 'kelm_api.js');

const loaded = createKelmtok().then((module) => KelmApi.bind(module));

// Frames summed up in one entry of the level summary: 5.8 ms at 44.1 kHz,
// finer than a pixel of the overview of any recording over a few seconds.
const summaryBlock = 256;

// The lowest and the highest sample of every summaryBlock frames, over all
// channels: {blockFrames, low, high} (Float32Arrays).
function levelSummary(channels) {
    const frames = channels.length === 0 ? 0 : channels[0].length;
    const blocks = Math.ceil(frames / summaryBlock);
    const low = new Float32Array(blocks);
    const high = new Float32Array(blocks);
    for (let block = 0; block < blocks; ++block) {
        const from = block * summaryBlock;
        const to = Math.min(from + summaryBlock, frames);
        let lowest = 0;
        let highest = 0;
        for (const samples of channels) {
            for (let i = from; i < to; ++i) {
                const sample = samples[i];
                if (sample < lowest) {
                    lowest = sample;
                } else if (sample > highest) {
                    highest = sample;
                }
            }
        }
        low[block] = lowest;
        high[block] = highest;
    }
    return { blockFrames: summaryBlock, low, high };
}

// The recording read last: {reader, rate, channels}.
let recording = null;

function read(kelm, { rate, channels }) {
    recording?.reader.free();
    const level = levelSummary(channels);
    self.postMessage({ kind: 'level', level }, [level.low.buffer, level.high.buffer]);
    recording = { reader: kelm.openRecording(rate, channels), rate, channels };
    recording.reader.read(
        (file) => self.postMessage({ kind: 'file', file }, [file.output.buffer]),
        (seconds) => self.postMessage({ kind: 'progress', seconds }));
    self.postMessage({ kind: 'done' });
}

function startLive(kelm, { rate, channelCount }) {
    recording?.reader.free();
    const empty = Array.from({ length: channelCount }, () => new Float32Array(0));
    recording = { reader: kelm.openRecording(rate, empty), rate, channels: empty };
}

const postFile = (file) => self.postMessage({ kind: 'file', file }, [file.output.buffer]);

function readLive({ channels }) {
    let peak = 0;
    for (const samples of channels) {
        for (const sample of samples) {
            peak = Math.max(peak, Math.abs(sample));
        }
    }
    const seconds = recording.reader.append(channels, false, postFile);
    recording.channels = recording.reader.samples();
    self.postMessage({ kind: 'live', seconds, peak, reading: recording.reader.reading() });
}

function stopLive(kelm) {
    recording.reader.append([], true, postFile);
    recording.channels = recording.reader.samples();
    const level = levelSummary(recording.channels);
    self.postMessage({ kind: 'level', level }, [level.low.buffer, level.high.buffer]);
    const wav = kelm.wavFile(recording.rate, recording.channels);
    self.postMessage({ kind: 'wav', wav }, [wav.buffer]);
    self.postMessage({ kind: 'done' });
}

function readWindow({ job, from, to, channel }) {
    const trace = recording.reader.trace(from, to, channel);
    const firstFrame = Math.floor(from * recording.rate);
    const samples = recording.channels[channel].slice(firstFrame, Math.ceil(to * recording.rate) + 1);
    self.postMessage({ kind: 'window', job, from, to, channel, firstFrame, samples, trace }, [samples.buffer]);
}

// Where the offset-th byte of the data of the file read from..to begins.
function findByte({ job, from, to, channel, offset }) {
    const { bytes } = recording.reader.trace(from, to, channel);
    const byte = bytes.find((b) => b.part === 'data' && b.offset === offset);
    self.postMessage({ kind: 'byte', job, seconds: byte === undefined ? null : byte.start });
}

function render(kelm, { job, image, name }) {
    const saved = kelm.saveTape(image, name);
    if (!saved.ok) {
        self.postMessage({ kind: 'rendered', job, ok: false, message: saved.message });
        return;
    }
    const { rate, samples } = KelmApi.wavSamples(saved.output);
    self.postMessage({ kind: 'rendered', job, ok: true, wav: saved.output, rate, samples },
        [saved.output.buffer, samples.buffer]);
}

self.onmessage = async (event) => {
    const kelm = await loaded;
    if (event.data.kind === 'render') {
        render(kelm, event.data);
    } else if (event.data.kind === 'window') {
        readWindow(event.data);
    } else if (event.data.kind === 'byte') {
        findByte(event.data);
    } else if (event.data.kind === 'live-start') {
        startLive(kelm, event.data);
    } else if (event.data.kind === 'live') {
        readLive(event.data);
    } else if (event.data.kind === 'live-stop') {
        stopLive(kelm);
    } else {
        read(kelm, event.data);
    }
};
