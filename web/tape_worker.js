// Reads a recording in the background, so that a long one does not freeze
// the page: the samples come in one message, and every file found goes back
// as soon as the decoder (kelmtape load's) has read it, between progress
// reports.
'use strict';

importScripts('kelmtok.js', 'kelm_api.js');

const loaded = createKelmtok().then((module) => KelmApi.bind(module));

self.onmessage = async (event) => {
    const kelm = await loaded;
    const { rate, channels } = event.data;
    kelm.readRecording(rate, channels,
        (file) => self.postMessage({ kind: 'file', file }, [file.output.buffer]),
        (seconds) => self.postMessage({ kind: 'progress', seconds }));
    self.postMessage({ kind: 'done' });
};
