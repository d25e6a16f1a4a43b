// The page's tape work in the background, so that a long recording or a long
// program never freezes the page. A "read" job brings a recording's samples
// in one message: its level summary goes back first, then every file found
// as soon as the decoder (kelmtape load's) has read it, between progress
// reports. A "render" job brings an image: its tape audio (kelmtape save's
// WAV file) goes back, with its samples as Web Audio plays them. The
// recording read last stays here: a "window" job gets the samples of a
// stretch of one channel and what the decoder saw there, read again from the
// state the first reading had; a "byte" job finds where a byte of a file's
// data begins.
'use strict';

importScripts('kelmtok.js', 'kelm_api.js', 'recording_view.js');

const loaded = createKelmtok().then((module) => KelmApi.bind(module));

// The recording read last: {reader, rate, channels}.
let recording = null;

function read(kelm, { rate, channels }) {
    recording?.reader.free();
    const level = KelmRecordingView.levelSummary(channels);
    self.postMessage({ kind: 'level', level }, [level.low.buffer, level.high.buffer]);
    recording = { reader: kelm.openRecording(rate, channels), rate, channels };
    recording.reader.read(
        (file) => self.postMessage({ kind: 'file', file }, [file.output.buffer]),
        (seconds) => self.postMessage({ kind: 'progress', seconds }));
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
    } else {
        read(kelm, event.data);
    }
};
