// A recording read: the browser's audio decoder turns the file into
// samples, the tape worker finds every file on them (kelmtape load's
// decoder), and this shows what it found as it comes: the overview (the
// level over time, drawn from a summary the worker makes once, with each
// file drawn as a span coloured by what came of reading it), the files'
// lines with their downloads, and the detail view (detail_view.js, handed
// in by main.js). Where the files lie comes from the decoder.
import {
    byId, clearCanvas, clock, colourSwatch, element, nameStem, offerDownload, saveFile,
} from './page_helpers.js';
import { offerShowAndPlay } from './image_view.js';
import * as player from './player.js';

let kelm = null;
let detail = null;  // the detail view's entry points
let tapeWorker = null;
// The recording read last: {name, rate, duration, level, files}.
let recording = null;

// What reading a file can come to, in the order a legend lists them.
export const results = [
    { result: 'ok', label: 'read well', colour: '#2e7d32' },
    { result: 'damaged', label: 'damaged', colour: '#c62828' },
    { result: 'checksum_error', label: 'checksum error', colour: '#e65100' },
    { result: 'fragment', label: 'a fragment', colour: '#6a1b9a' },
    { result: 'no_header', label: 'a leader whose header could not be read', colour: '#616161' },
];
export const resultOf = (name) => results.find((r) => r.result === name) || results[1];

// A step between time marks that gives a few of them across the width.
function markStep(duration) {
    const steps = [0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800];
    return steps.find((step) => duration / step <= 8) || 3600;
}

// Draws the overview of a recording of duration seconds (at rate frames a
// second) on the canvas, at its shown size: the level, the files' spans
// (a band below the level, and a tint behind it) and where a file broke
// off.
function drawOverview(canvas, recording) {
    const { level, rate, duration, files } = recording;
    const { context, scale, width, height } = clearCanvas(canvas);
    const band = Math.round(10 * scale);
    const axis = Math.round(16 * scale);
    const top = 2 * scale;
    const waveHeight = height - band - axis - top;
    const middle = top + waveHeight / 2;
    const x = (seconds) => (duration > 0 ? (seconds / duration) * width : 0);

    for (const file of files) {
        const colour = resultOf(file.result).colour;
        const from = x(file.start);
        const span = Math.max(x(file.end) - from, scale);
        context.globalAlpha = 0.15;
        context.fillStyle = colour;
        context.fillRect(from, top, span, waveHeight);
        context.globalAlpha = 1;
        context.fillRect(from, top + waveHeight + 2 * scale, span, band - 2 * scale);
    }

    // Each column shows the lowest and highest sample of the blocks in it.
    if (level !== null && level.low.length > 0) {
        const blocksPerSecond = rate / level.blockFrames;
        context.fillStyle = '#1b1b1b';
        for (let column = 0; column < width; ++column) {
            const from = Math.floor(((column / width) * duration) * blocksPerSecond);
            const to = Math.min(Math.max(from + 1, Math.floor((((column + 1) / width) * duration) * blocksPerSecond)),
                level.low.length);
            let lowest = 0;
            let highest = 0;
            for (let block = from; block < to; ++block) {
                lowest = Math.min(lowest, level.low[block]);
                highest = Math.max(highest, level.high[block]);
            }
            const y0 = middle - highest * (waveHeight / 2);
            const y1 = middle - lowest * (waveHeight / 2);
            context.fillRect(column, y0, 1, Math.max(y1 - y0, 1));
        }
    }

    context.fillStyle = resultOf('damaged').colour;
    for (const file of files) {
        if (file.faultSeconds !== null && file.faultSeconds !== undefined) {
            context.fillRect(x(file.faultSeconds) - scale, top, 2 * scale, waveHeight + band);
        }
    }

    context.fillStyle = '#555';
    context.font = `${Math.round(11 * scale)}px system-ui, sans-serif`;
    context.textBaseline = 'bottom';
    const step = markStep(duration);
    for (let seconds = 0; seconds <= duration; seconds += step) {
        const at = x(seconds);
        context.fillRect(at, height - axis, scale, 4 * scale);
        const text = clock(seconds, step < 1);
        const textWidth = context.measureText(text).width;
        context.fillText(text, Math.min(Math.max(at - textWidth / 2, 0), width - textWidth), height);
    }
}

// What the overview shows, in words, for a screen reader.
function describe(name, recording) {
    const counts = results.map((r) => [r, recording.files.filter((f) => resultOf(f.result) === r).length])
        .filter(([, count]) => count > 0)
        .map(([r, count]) => `${count} ${r.label}`);
    const found = recording.files.length === 0 ? 'no file found'
        : `${recording.files.length} ${recording.files.length === 1 ? 'file' : 'files'} found: ${counts.join(', ')}`;
    return `The level of ${name} over its ${clock(recording.duration, false)} (minutes:seconds), ${found}`;
}

// A small square of a result's colour, beside the words that say it.
function swatch(result) {
    return colourSwatch(resultOf(result).colour);
}

function drawRecording() {
    if (recording === null) {
        return;
    }
    const canvas = byId('overview');
    drawOverview(canvas, recording);
    canvas.setAttribute('aria-label', describe(recording.name, recording));
    const legend = byId('overview-legend');
    legend.replaceChildren();
    for (const kind of results) {
        if (recording.files.some((file) => resultOf(file.result) === kind)) {
            const item = element('li', kind.label);
            item.prepend(swatch(kind.result));
            legend.append(item);
        }
    }
}

function showRecordingFile(file) {
    const item = element('li');
    // Where the file lies in the recording, in seconds, as the decoder
    // found it.
    item.dataset.result = file.result;
    item.dataset.start = String(file.start);
    item.dataset.end = String(file.end);
    if (file.faultSeconds !== null) {
        item.dataset.faultSeconds = String(file.faultSeconds);
    }
    const index = recording.files.indexOf(file);
    const line = element('code', file.message.trimEnd(), 'line');
    line.prepend(swatch(file.result));
    // The line is a button that brings the detail view to the file.
    const lineButton = element('button', undefined, 'line-button');
    lineButton.type = 'button';
    lineButton.setAttribute('aria-label', `File ${index + 1} in the detail view: ${file.message.trimEnd()}`);
    lineButton.append(line);
    lineButton.addEventListener('click', () => detail.showFile(index));
    item.append(lineButton);
    if (file.faults.length > 0) {
        const fault = element('button', `See where file ${index + 1} went wrong`, 'fault');
        fault.type = 'button';
        fault.addEventListener('click', () => detail.showFault(index));
        item.append(' ', fault);
    }
    // A leader alone is kept as no file; a fragment's bytes are no image.
    if (file.fileName !== '') {
        const link = element('a');
        offerDownload(link, file.output, file.fileName, 'application/octet-stream');
        item.append(' ', link);
    }
    if (file.fileName !== '' && file.result !== 'fragment') {
        offerShowAndPlay(item, file.fileName, file.output);
    }
    byId('recording-files').append(item);
}

// Every image found, in one zip named after the recording, each under
// the name kelmtape load gives its file.
function downloadAll() {
    const entries = {};
    for (const file of recording.files.filter((f) => f.fileName !== '')) {
        entries[file.fileName] = file.output;
    }
    saveFile(fflate.zipSync(entries, { level: 9 }), `${nameStem(recording.name)}.zip`, 'application/zip');
}

// The sampling rate a WAV or FLAC file states in its header, so that it
// is decoded at its own rate; 0 for another kind of file.
function statedRate(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
    if (bytes.length >= 12 && tag(0) === 'RIFF' && tag(8) === 'WAVE') {
        // Chunks of a tag, a 32-bit size and the data (padded to even).
        for (let at = 12; at + 16 <= bytes.length; at += 8 + view.getUint32(at + 4, true) + (view.getUint32(at + 4, true) & 1)) {
            if (tag(at) === 'fmt ') {
                return view.getUint32(at + 12, true);
            }
        }
    } else if (bytes.length >= 42 && tag(0) === 'fLaC') {
        // The first block, STREAMINFO, holds the rate in 20 bits from
        // its byte 10.
        return view.getUint32(18, false) >>> 12;
    }
    return 0;
}

// Clears what was shown of the recording before, for the recording name.
function resetView(name) {
    byId('recording').hidden = false;
    byId('recording-heading').textContent = name;
    player.forget();  // it may stand in the list of the files found before
    byId('recording-files').replaceChildren();
    byId('recording-message').hidden = true;
    byId('overview-part').hidden = true;
    byId('download-all').hidden = true;
    byId('recording-wav').hidden = true;
    recording = null;
    detail.reset();
}

// A new tape worker for the recording, whose answers show here as they
// come; onLive gets a live recording's {seconds, peak, reading}. Resolves when the
// worker has read the whole recording.
function startWorker(onProgress, onLive) {
    if (tapeWorker !== null) {
        tapeWorker.terminate();  // a recording dropped while another is read
    }
    tapeWorker = new Worker('tape_worker.js');
    detail.start(recording, tapeWorker);
    let found = 0;
    let finished;
    const done = new Promise((resolve) => {
        finished = resolve;
    });
    const status = byId('recording-status');
    tapeWorker.onmessage = (event) => {
        const message = event.data;
        if (message.kind === 'level') {
            recording.level = message.level;
            byId('overview-part').hidden = false;
            drawRecording();
            detail.showWhole();
        } else if (message.kind === 'progress') {
            onProgress(message.seconds, found);
        } else if (message.kind === 'live') {
            recording.duration = message.seconds;
            onLive(message, found);
        } else if (message.kind === 'file') {
            ++found;
            recording.files.push(message.file);
            showRecordingFile(message.file);
            drawRecording();
            detail.redraw();
        } else if (message.kind === 'window' || message.kind === 'byte') {
            detail.answer(message);
        } else if (message.kind === 'wav') {
            offerDownload(byId('recording-wav'), message.wav, `${nameStem(recording.name)}.wav`, 'audio/wav');
        } else {
            status.textContent = `${found} ${found === 1 ? 'file' : 'files'} found`;
            byId('download-all').hidden = found === 0;
            byId('download-all').textContent = `Download all (${found} ${found === 1 ? 'image' : 'images'}, zip)`;
            if (found === 0) {
                byId('recording-message').textContent = kelm.noProgramMessage(recording.name).trimEnd();
                byId('recording-message').hidden = false;
            }
            finished();
        }
    };
    return done;
}

// Decodes the recording with the browser's own audio decoder, then hands
// the samples to the worker, which finds the files on it.
export async function readRecording(name, bytes) {
    resetView(name);
    const progress = byId('recording-progress');
    progress.hidden = false;
    progress.value = 0;
    const status = byId('recording-status');
    status.textContent = 'decoding the audio…';
    let audio;
    try {
        const context = new OfflineAudioContext(1, 1, statedRate(bytes) || 48000);
        audio = await context.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    } catch (error) {
        status.textContent = '';
        byId('recording-message').textContent = `${name} is not a sound file this browser can read`;
        byId('recording-message').hidden = false;
        return;
    }
    const channels = [];
    for (let channel = 0; channel < audio.numberOfChannels; ++channel) {
        channels.push(audio.getChannelData(channel).slice());
    }
    progress.max = audio.duration;
    recording = { name, rate: audio.sampleRate, duration: audio.duration, level: null, files: [] };
    const done = startWorker((seconds, found) => {
        progress.value = seconds;
        status.textContent = `${Math.floor(seconds)} of ${Math.ceil(audio.duration)} s read, ${found} found`;
    });
    tapeWorker.postMessage({ kind: 'read', rate: audio.sampleRate, channels }, channels.map((c) => c.buffer));
    await done;
    progress.value = progress.max;
}

// A recording made as it plays, named name, of channelCount channels at
// rate: add(channels) hands the worker each stretch as it comes (one
// Float32Array per channel), onLive(message, found) hears how far the
// reading has got, what it is in and the stretch's peak, and stop() finishes the
// recording, resolving once the last file is shown and the recording is
// offered as a WAV file.
export function startLiveRecording(name, rate, channelCount, onLive) {
    resetView(name);
    byId('recording-progress').hidden = true;
    byId('recording-status').textContent = 'recording…';
    recording = { name, rate, duration: 0, level: null, files: [] };
    const done = startWorker(() => {}, onLive);
    const worker = tapeWorker;
    worker.postMessage({ kind: 'live-start', rate, channelCount });
    return {
        add(channels) {
            worker.postMessage({ kind: 'live', channels }, channels.map((c) => c.buffer));
        },
        stop() {
            worker.postMessage({ kind: 'live-stop' });
            return done;
        },
    };
}

// detailView: the detail view's entry points (see detail_view.js).
export function wireRecordingView(boundKelm, detailView) {
    kelm = boundKelm;
    detail = detailView;
    byId('download-all').addEventListener('click', downloadAll);
    new ResizeObserver(drawRecording).observe(byId('overview'));
}
