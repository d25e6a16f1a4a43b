// The page's tape work in the background, so that a long recording or a long
// program never freezes the page. A "read" job brings a recording's samples
// in one message: its level summary goes back first, then every file found
// as soon as the decoder (kelmtape load's) has read it, between progress
// reports. A "render" job brings an image: its tape audio (kelmtape save's
// WAV file) goes back, with its samples as Web Audio plays them.
'use strict';

importScripts('kelmtok.js', 'kelm_api.js', 'recording_view.js');

const loaded = createKelmtok().then((module) => KelmApi.bind(module));

function read(kelm, { rate, channels }) {
    const level = KelmRecordingView.levelSummary(channels);
    self.postMessage({ kind: 'level', level }, [level.low.buffer, level.high.buffer]);
    kelm.readRecording(rate, channels,
        (file) => self.postMessage({ kind: 'file', file }, [file.output.buffer]),
        (seconds) => self.postMessage({ kind: 'progress', seconds }));
    self.postMessage({ kind: 'done' });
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
    } else {
        read(kelm, event.data);
    }
};
