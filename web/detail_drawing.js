// The detail view's drawing and its geometry: any stretch of a recording,
// from the whole recording down to single half-cycles. Zoomed out it draws the level from
// the summary made once (never from every sample); zoomed in it draws the
// samples of the window the tape worker read again, with what the decoder
// saw there: each half-cycle as it classified it, the bits and the bytes
// (with their offsets in the file's data). Where each file's parts lie and
// where it went wrong come from the decoder too: nothing here reads the
// format. Pure functions of the recording, the view and the window read;
// detail_view.js keeps them on the page.
import { clearCanvas, hexBytes } from './page_helpers.js';
import { resultOf } from './recording_view.js';

// The view shows samples and the decoder's events at this span or
// below; above it the level summary alone.
export const detailSeconds = 2;
// The narrowest span: some twenty short half-cycles.
const narrowest = 0.004;

export const kinds = [
    { kind: 'short', label: 'short half-cycle', colour: '#1565c0' },
    { kind: 'long', label: 'long half-cycle', colour: '#ef8f00' },
    { kind: 'other', label: 'neither short nor long', colour: '#9e9e9e' },
];
const kindOf = (name) => kinds.find((k) => k.kind === name) || kinds[2];
export const faultColour = '#c62828';
export const realignedColour = '#6a1b9a';

// The level summary's blocks taken together in its coarser copy.
const coarseFactor = 64;
const coarse = new WeakMap();

// The level summary with coarseFactor of its blocks in each, made once.
function coarser(level) {
    if (!coarse.has(level)) {
        const blocks = Math.ceil(level.low.length / coarseFactor);
        const low = new Float32Array(blocks);
        const high = new Float32Array(blocks);
        for (let block = 0; block < level.low.length; ++block) {
            const to = Math.floor(block / coarseFactor);
            low[to] = Math.min(low[to], level.low[block]);
            high[to] = Math.max(high[to], level.high[block]);
        }
        coarse.set(level, { blockFrames: level.blockFrames * coarseFactor, low, high });
    }
    return coarse.get(level);
}

// The view, kept within the recording: {start, span} in seconds.
export function clampView(view, duration) {
    const span = Math.min(Math.max(view.span, narrowest), Math.max(duration, narrowest));
    const start = Math.min(Math.max(view.start, 0), Math.max(duration - span, 0));
    return { start, span };
}

// The view zoomed by factor (below 1 zooms in) about the time at.
export function zoomView(view, factor, at, duration) {
    const span = view.span * factor;
    return clampView({ start: at - (at - view.start) * factor, span }, duration);
}

// A view of seconds to seconds, with a little room on either side.
export function viewAround(from, to, duration) {
    const room = Math.max((to - from) * 0.05, narrowest / 4);
    return clampView({ start: from - room, span: to - from + 2 * room }, duration);
}

// Whether the window read holds the whole view (and so its events).
export function covers(window, view) {
    return window !== null && view.span <= detailSeconds && window.from <= view.start
        && window.to >= view.start + view.span;
}

// The window to read for a view: the view and as much again on either
// side, for moving without waiting.
export function windowFor(view, duration) {
    return { from: Math.max(0, view.start - view.span), to: Math.min(duration, view.start + 2 * view.span) };
}

// "1:05.250" for 65.25 seconds, to decimals places.
export function stamp(seconds, decimals) {
    const minutes = Math.floor(seconds / 60);
    const rest = (seconds - 60 * minutes).toFixed(decimals);
    return `${minutes}:${rest.padStart(decimals > 0 ? 3 + decimals : 2, '0')}`;
}

// A step between time marks that gives at most marks of them across
// the span, and the decimals its marks need.
function markStep(span, marks) {
    const steps = [0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60,
        120, 300, 600, 900, 1800, 3600];
    const step = steps.find((s) => span / s <= marks) || 7200;
    const decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : step >= 0.001 ? 3 : 4;
    return { step, decimals };
}

// Where each byte's bits end: the end of the eighth bit from its start,
// or, where those bits are not in the window, the next byte's start.
function byteEnds(trace) {
    const ends = [];
    let bit = 0;
    for (const [index, byte] of trace.bytes.entries()) {
        while (bit < trace.bits.length && trace.bits[bit].start < byte.start - 1e-9) {
            ++bit;
        }
        const next = trace.bytes[index + 1];
        ends.push(bit + 7 < trace.bits.length ? trace.bits[bit + 7].end
            : next !== undefined ? next.start : byte.start);
    }
    return ends;
}

// The bytes that begin in the view, as the decoder read them.
export function bytesInView(window, view) {
    if (!covers(window, view)) {
        return [];
    }
    const end = view.start + view.span;
    return window.trace.bytes.filter((byte) => byte.start >= view.start && byte.start < end);
}

// The faults of every file that lie in the view: [{file (its index),
// seconds}].
export function faultsInView(files, view) {
    const end = view.start + view.span;
    const faults = [];
    files.forEach((file, index) => {
        for (const seconds of file.faults) {
            if (seconds >= view.start && seconds <= end) {
                faults.push({ file: index, seconds });
            }
        }
    });
    return faults;
}

// The places where files' bits were re-aligned that lie in the view:
// [{file (its index), seconds, bits}].
export function realignedInView(files, view) {
    const end = view.start + view.span;
    const marks = [];
    files.forEach((file, index) => {
        for (const mark of file.realigned || []) {
            if (mark.seconds >= view.start && mark.seconds <= end) {
                marks.push({ file: index, seconds: mark.seconds, bits: mark.bits });
            }
        }
    });
    return marks;
}

// The file whose span holds the time, or -1.
export function fileAt(files, seconds) {
    return files.findIndex((file) => file.start <= seconds && seconds <= file.end);
}

// Draws the view on the canvas at its shown size. Rows from the top: the
// time marks, the files' parts, the signal, then (zoomed in) the
// half-cycles, the bits and the bytes.
export function drawDetail(canvas, recording, view, window) {
    const { level, rate, files } = recording;
    const { context, scale, width, height } = clearCanvas(canvas);
    const font = (size, weight = '') => `${weight} ${Math.round(size * scale)}px system-ui, sans-serif`;
    const axis = 18 * scale;
    const band = 14 * scale;
    const row = 16 * scale;
    const bytesRow = 32 * scale;
    const waveTop = axis + band + 2 * scale;
    const waveHeight = height - waveTop - 2 * row - bytesRow - 6 * scale;
    const middle = waveTop + waveHeight / 2;
    const halvesTop = waveTop + waveHeight + 2 * scale;
    const bitsTop = halvesTop + row + 2 * scale;
    const bytesTop = bitsTop + row + 2 * scale;
    const end = view.start + view.span;
    const x = (seconds) => ((seconds - view.start) / view.span) * width;
    const inView = (from, to) => to >= view.start && from <= end;

    // The files' parts: the leader pale, the header and data in the
    // colour of the file's result, tinted behind the signal.
    for (const file of files) {
        if (!inView(file.start, file.end)) {
            continue;
        }
        const colour = resultOf(file.result).colour;
        const { leader, header, data } = file.parts;
        const body = header !== null ? header : data !== null ? data : file.end;
        const from = x(leader !== null ? leader : file.start);
        context.fillStyle = colour;
        context.globalAlpha = 0.35;
        context.fillRect(from, axis, Math.max(x(body) - from, scale), band);
        context.globalAlpha = 1;
        context.fillRect(x(body), axis, Math.max(x(file.end) - x(body), scale), band);
        context.globalAlpha = 0.08;
        context.fillRect(from, waveTop, Math.max(x(file.end) - from, scale), waveHeight);
        context.globalAlpha = 1;
        if (data !== null && header !== null && x(data) - x(header) > 2 * scale) {
            context.fillStyle = '#fff';
            context.fillRect(x(data) - scale / 2, axis, scale, band);
        }
    }

    const shown = covers(window, view);
    if (shown) {
        // Each half-cycle tinted behind the signal, and a row of them.
        for (const half of window.trace.halves) {
            if (!inView(half.start, half.start + half.length)) {
                continue;
            }
            const from = x(half.start);
            const span = Math.max(x(half.start + half.length) - from, scale / 2);
            context.fillStyle = kindOf(half.kind).colour;
            context.globalAlpha = 0.12;
            context.fillRect(from, half.high ? waveTop : middle, span, waveHeight / 2);
            context.globalAlpha = 1;
            context.fillRect(from, halvesTop, Math.max(span - (span > 3 * scale ? scale : 0), scale / 2), row);
            if (span >= 12 * scale) {
                context.fillStyle = '#fff';
                context.font = font(10, 'bold');
                context.textBaseline = 'middle';
                context.textAlign = 'center';
                context.fillText(half.kind === 'short' ? 'S' : half.kind === 'long' ? 'L' : '?',
                    from + span / 2, halvesTop + row / 2);
            }
        }
    }

    // The signal: zero, then the samples, or the level summary's lowest
    // and highest of every column.
    context.fillStyle = '#bbb';
    context.fillRect(0, middle, width, scale);
    context.fillStyle = '#1b1b1b';
    context.strokeStyle = '#1b1b1b';
    const y = (sample) => middle - Math.max(-1, Math.min(1, sample)) * (waveHeight / 2);
    if (shown) {
        const samples = window.samples;
        const first = window.firstFrame;
        const perColumn = (view.span * rate) / width;
        if (perColumn >= 1) {
            for (let column = 0; column < width; ++column) {
                const from = Math.max(0, Math.floor((view.start + (column / width) * view.span) * rate) - first);
                const to = Math.min(samples.length,
                    Math.max(from + 1, Math.floor((view.start + ((column + 1) / width) * view.span) * rate) - first));
                let lowest = Infinity;
                let highest = -Infinity;
                for (let i = from; i < to; ++i) {
                    lowest = Math.min(lowest, samples[i]);
                    highest = Math.max(highest, samples[i]);
                }
                if (lowest <= highest) {
                    context.fillRect(column, y(highest), 1, Math.max(y(lowest) - y(highest), scale));
                }
            }
        } else {
            context.lineWidth = 1.5 * scale;
            context.beginPath();
            const from = Math.max(0, Math.floor(view.start * rate) - first);
            const to = Math.min(samples.length, Math.ceil(end * rate) - first + 1);
            for (let i = from; i < to; ++i) {
                const at = x((first + i) / rate);
                if (i === from) {
                    context.moveTo(at, y(samples[i]));
                } else {
                    context.lineTo(at, y(samples[i]));
                }
            }
            context.stroke();
        }
    } else if (level !== null && level.low.length > 0) {
        // Far out, many blocks fall in a column: a coarser summary.
        const summary = (view.span * rate) / level.blockFrames / width > coarseFactor ? coarser(level) : level;
        const blocksPerSecond = rate / summary.blockFrames;
        for (let column = 0; column < width; ++column) {
            const from = Math.floor((view.start + (column / width) * view.span) * blocksPerSecond);
            const to = Math.min(summary.low.length,
                Math.max(from + 1, Math.floor((view.start + ((column + 1) / width) * view.span) * blocksPerSecond)));
            let lowest = 0;
            let highest = 0;
            for (let block = from; block < to; ++block) {
                lowest = Math.min(lowest, summary.low[block]);
                highest = Math.max(highest, summary.high[block]);
            }
            if (to > from) {
                context.fillRect(column, y(highest), 1, Math.max(y(lowest) - y(highest), scale));
            }
        }
    }

    if (shown) {
        // The bits, then the bytes with their values and, in the data,
        // their offsets in the file.
        context.textAlign = 'center';
        context.textBaseline = 'middle';
        for (const bit of window.trace.bits) {
            if (!inView(bit.start, bit.end)) {
                continue;
            }
            const from = x(bit.start);
            const span = x(bit.end) - from;
            context.strokeStyle = '#777';
            context.lineWidth = scale;
            context.strokeRect(from + scale / 2, bitsTop + scale / 2, Math.max(span - scale, scale), row - scale);
            if (span >= 9 * scale) {
                context.fillStyle = '#1b1b1b';
                context.font = font(11);
                context.fillText(String(bit.value), from + span / 2, bitsTop + row / 2);
            }
        }
        const ends = byteEnds(window.trace);
        for (const [index, byte] of window.trace.bytes.entries()) {
            if (!inView(byte.start, ends[index])) {
                continue;
            }
            const from = x(byte.start);
            const span = Math.max(x(ends[index]) - from, scale);
            context.fillStyle = byte.part === 'data' ? '#e3f2fd' : '#eeeeee';
            context.fillRect(from + scale / 2, bytesTop, span - scale, bytesRow);
            context.strokeStyle = '#555';
            context.strokeRect(from + scale / 2, bytesTop + scale / 2, span - scale, bytesRow - scale);
            const hex = hexBytes([byte.value]);
            context.fillStyle = '#1b1b1b';
            if (span >= 40 * scale) {
                context.font = font(12, 'bold');
                context.fillText(`0x${hex}`, from + span / 2, bytesTop + bytesRow * 0.3);
                context.font = font(10);
                context.fillText(byte.part === 'data' ? `@${byte.offset}` : byte.part, from + span / 2,
                    bytesTop + bytesRow * 0.74);
            } else if (span >= 16 * scale) {
                context.font = font(10, 'bold');
                context.fillText(hex, from + span / 2, bytesTop + bytesRow / 2);
            }
        }
    }

    if (!shown) {
        context.fillStyle = '#555';
        context.font = font(12);
        context.textAlign = 'center';
        context.textBaseline = 'middle';
        context.fillText(view.span > detailSeconds
            ? `Zoom in to ${detailSeconds} s or less to see the half-cycles, bits and bytes` : 'Reading…',
        width / 2, bitsTop + row / 2, width - 8 * scale);
    }

    // Where a file went wrong: a line through every row, flagged.
    context.fillStyle = faultColour;
    for (const fault of faultsInView(files, view)) {
        const at = x(fault.seconds);
        context.fillRect(at - scale, axis, 2 * scale, height - axis);
        context.beginPath();
        context.moveTo(at - 5 * scale, axis);
        context.lineTo(at + 5 * scale, axis);
        context.lineTo(at, axis + 8 * scale);
        context.fill();
    }
    // Where the bits after a damaged stretch were re-aligned: said beside
    // its line.
    context.fillStyle = realignedColour;
    context.font = font(11);
    context.textAlign = 'left';
    context.textBaseline = 'bottom';
    for (const mark of realignedInView(files, view)) {
        const bits = Math.abs(mark.bits);
        context.fillText(`${bits} ${bits === 1 ? 'bit' : 'bits'} re-aligned`, x(mark.seconds) + 4 * scale,
            height - 2 * scale);
    }

    // The time marks.
    context.fillStyle = '#555';
    context.font = font(11);
    context.textAlign = 'left';
    context.textBaseline = 'top';
    // A mark's text takes some 60 px: one mark every 100 px at most.
    const { step, decimals } = markStep(view.span, Math.max(2, Math.min(8, Math.floor(width / scale / 100))));
    for (let mark = Math.ceil(view.start / step) * step; mark <= end; mark += step) {
        const at = x(mark);
        context.fillRect(at, axis - 5 * scale, scale, 5 * scale);
        const text = stamp(mark, decimals);
        const textWidth = context.measureText(text).width;
        context.fillText(text, Math.min(Math.max(at - textWidth / 2, 0), width - textWidth), 0);
    }
}

// What the view shows, in words, for a screen reader.
export function describe(recording, view, window) {
    const decimals = view.span < 0.1 ? 4 : view.span < 10 ? 3 : 1;
    const end = view.start + view.span;
    const parts = [`${recording.name} from ${stamp(view.start, decimals)} to ${stamp(end, decimals)}`];
    const files = recording.files
        .map((file, index) => ({ file, index }))
        .filter(({ file }) => file.end >= view.start && file.start <= end)
        .map(({ index }) => `file ${index + 1}`);
    parts.push(files.length === 0 ? 'no file' : files.join(', '));
    const faults = faultsInView(recording.files, view);
    if (faults.length > 0) {
        parts.push(`${faults.length === 1 ? 'a fault' : `${faults.length} faults`} at `
            + faults.map((fault) => stamp(fault.seconds, 3)).join(', '));
    }
    const realigned = realignedInView(recording.files, view);
    if (realigned.length > 0) {
        parts.push('bits re-aligned at '
            + realigned.map((mark) => `${stamp(mark.seconds, 3)} (${Math.abs(mark.bits)})`).join(', '));
    }
    if (covers(window, view)) {
        const bytes = bytesInView(window, view).length;
        parts.push(`${window.trace.halves.filter((h) => h.start >= view.start && h.start < end).length} half-cycles, `
            + `${bytes} ${bytes === 1 ? 'byte' : 'bytes'}`);
    } else if (view.span > detailSeconds) {
        parts.push('zoom in to see the half-cycles and bytes');
    }
    return parts.join('; ');
}
