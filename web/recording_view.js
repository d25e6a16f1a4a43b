// The overview of a recording: its level over time, drawn from a summary
// made once (the lowest and highest sample of every block of frames), with
// each file found drawn as a span coloured by what came of reading it. The
// summary is made in the tape worker, which loads this file too; the
// drawing needs a canvas. Where the files lie comes from the decoder.
(function (root) {
    'use strict';

    // Frames summed up in one entry of the level summary: 5.8 ms at 44.1 kHz,
    // finer than a pixel of the overview of any recording over a few seconds.
    const summaryBlock = 256;

    // What reading a file can come to, in the order a legend lists them.
    const results = [
        { result: 'ok', label: 'read well', colour: '#2e7d32' },
        { result: 'damaged', label: 'damaged', colour: '#c62828' },
        { result: 'checksum_error', label: 'checksum error', colour: '#e65100' },
        { result: 'fragment', label: 'a fragment', colour: '#6a1b9a' },
        { result: 'no_header', label: 'a leader whose header could not be read', colour: '#616161' },
    ];
    const resultOf = (name) => results.find((r) => r.result === name) || results[1];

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

    // "1:05" for 65 seconds; tenths below ten seconds of recording.
    function clock(seconds, tenths) {
        const minutes = Math.floor(seconds / 60);
        const rest = seconds - 60 * minutes;
        const shown = tenths ? rest.toFixed(1).padStart(4, '0') : String(Math.floor(rest)).padStart(2, '0');
        return `${minutes}:${shown}`;
    }

    // A step between time marks that gives a few of them across the width.
    function markStep(duration) {
        const steps = [0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800];
        return steps.find((step) => duration / step <= 8) || 3600;
    }

    // Sizes the canvas to its shown size in device pixels and clears it:
    // {context, scale (device pixels a CSS pixel), width, height}.
    function clearCanvas(canvas) {
        const scale = root.devicePixelRatio || 1;
        const width = Math.max(1, Math.round(canvas.clientWidth * scale));
        const height = Math.max(1, Math.round(canvas.clientHeight * scale));
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext('2d');
        context.clearRect(0, 0, width, height);
        return { context, scale, width, height };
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

    const api = { levelSummary, drawOverview, describe, results, resultOf, clock, clearCanvas };
    if (typeof module === 'object' && module.exports) {
        module.exports = api;
    } else {
        root.KelmRecordingView = api;
    }
})(this);
