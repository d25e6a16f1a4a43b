// The detail view of the recording read last, on the page: the stretch
// shown, moved and zoomed by its buttons, the keys, a drag, the wheel, a
// click on the overview or a file's line; the window of samples and of what
// the decoder saw, asked of the tape worker as the view needs it; and the
// bytes in view listed below. detail_drawing.js draws it.
import { byId, colourSwatch, element, hex } from './page_helpers.js';
import * as drawing from './detail_drawing.js';

// The recording shown ({name, rate, duration, level, files}) and the tape
// worker that read it; the stretch shown ({start, span}, seconds), the
// window the worker read last ({from, to, channel, firstFrame, samples,
// trace}), the job asked of it, and the file chosen (its index).
const detail = {
    recording: null, worker: null, view: null, window: null, job: 0, asked: null, selected: 0, drawing: false,
    statusTimer: 0,
};
const listedBytes = 200;  // the most bytes the table lists

function reset() {
    detail.recording = null;
    detail.view = null;
    detail.window = null;
    detail.asked = null;
    detail.selected = 0;
    ++detail.job;
    byId('detail-part').hidden = true;
    byId('detail-bytes').tBodies[0].replaceChildren();
}

function selectFile(index) {
    detail.selected = index;
    byId('detail-offset-label').textContent = `Byte offset in the data of file ${index + 1}`;
}

// The channel the view shows: that of the file at its middle, else the
// chosen file's.
function detailChannel() {
    const { files } = detail.recording;
    const at = drawing.fileAt(files, detail.view.start + detail.view.span / 2);
    const file = files[at >= 0 ? at : detail.selected];
    return file === undefined ? 0 : file.channel;
}

function windowShown() {
    const { window } = detail;
    return drawing.covers(window, detail.view) && window.channel === detailChannel();
}

// Asks the worker for the samples and events of the view, when zoomed
// in far enough and not already read or asked for.
function askWindow() {
    const { view, asked } = detail;
    if (view.span > drawing.detailSeconds || windowShown()) {
        return;
    }
    const channel = detailChannel();
    if (asked !== null && asked.channel === channel && drawing.covers(asked, view)) {
        return;
    }
    const wanted = drawing.windowFor(view, detail.recording.duration);
    detail.asked = { ...wanted, channel };
    detail.worker.postMessage({ kind: 'window', job: ++detail.job, channel, ...wanted });
}

function drawDetail() {
    detail.drawing = false;
    const { recording } = detail;
    if (recording === null || detail.view === null) {
        return;
    }
    const canvas = byId('detail');
    const window = windowShown() ? detail.window : null;
    drawing.drawDetail(canvas, recording, detail.view, window);
    const description = drawing.describe(recording, detail.view, window);
    canvas.setAttribute('aria-label', `The signal in detail: ${description}`);
    // Where the view lies and the faults in it, for whoever checks it.
    canvas.dataset.start = String(detail.view.start);
    canvas.dataset.span = String(detail.view.span);
    canvas.dataset.shown = window === null ? 'level' : 'samples';
    canvas.dataset.faults = drawing.faultsInView(recording.files, detail.view)
        .map((fault) => fault.seconds).join(' ');
    const bytes = drawing.bytesInView(window, detail.view);
    const rows = bytes.slice(0, listedBytes).map((byte) => {
        const tr = element('tr');
        tr.dataset.part = byte.part;
        tr.dataset.offset = String(byte.offset);
        tr.dataset.value = String(byte.value);
        tr.append(element('td', drawing.stamp(byte.start, 4)), element('td', byte.part),
            element('td', byte.part === 'data' ? String(byte.offset) : ''), element('td', hex(byte.value, 2)));
        return tr;
    });
    byId('detail-bytes').tBodies[0].replaceChildren(...rows);
    byId('detail-bytes').hidden = rows.length === 0;
    let status = description;
    if (bytes.length > listedBytes) {
        status += `; the first ${listedBytes} bytes listed below`;
    } else if (window === null && detail.view.span <= drawing.detailSeconds) {
        status += '; reading the window…';
    }
    // Said once the view rests, not at every step of a drag.
    clearTimeout(detail.statusTimer);
    detail.statusTimer = setTimeout(() => {
        byId('detail-status').textContent = status;
    }, 250);
}

function scheduleDetail() {
    if (!detail.drawing) {
        detail.drawing = true;
        requestAnimationFrame(drawDetail);
    }
}

// Moves the view (kept within the recording) and, when asked, to the
// view itself, for the keys.
function showDetail(view, focus = false) {
    byId('detail-part').hidden = false;
    detail.view = drawing.clampView(view, detail.recording.duration);
    askWindow();
    drawDetail();
    if (focus) {
        byId('detail').focus();
    }
}

function moveDetail(by) {
    showDetail({ start: detail.view.start + by * detail.view.span, span: detail.view.span });
}

function zoomDetail(factor, at = detail.view.start + detail.view.span / 2) {
    showDetail(drawing.zoomView(detail.view, factor, at, detail.recording.duration));
}

// Moves the view to the place a file went wrong, and chooses the file.
function showFaultAt(index, seconds, focus) {
    selectFile(index);
    showDetail({ start: seconds - 0.02, span: 0.04 }, focus);
}

// What the worker answers: a window read, or where a byte begins.
function answer(message) {
    if (message.kind === 'window') {
        if (message.job === detail.job) {
            detail.window = message;
            detail.asked = null;
            askWindow();
            scheduleDetail();
        }
    } else if (message.kind === 'byte' && message.job === detail.job) {
        const offset = byId('detail-offset').value;
        if (message.seconds === null) {
            clearTimeout(detail.statusTimer);
            byId('detail-status').textContent = `Byte ${offset} of file ${detail.selected + 1}'s data was not read`;
        } else {
            showDetail({ start: message.seconds - 0.02, span: 0.06 });
        }
    }
}

function goToByte() {
    const file = detail.recording?.files[detail.selected];
    const offset = Number(byId('detail-offset').value);
    if (file === undefined || !Number.isInteger(offset) || offset < 0) {
        return;
    }
    if (file.parts.data === null) {
        clearTimeout(detail.statusTimer);
        byId('detail-status').textContent = `File ${detail.selected + 1} has no data read`;
        return;
    }
    detail.asked = null;
    detail.worker.postMessage({ kind: 'byte', job: ++detail.job, from: file.parts.data, to: file.end,
        channel: file.channel, offset });
}

// What the recording view calls: reset() as a recording is opened,
// start(recording, worker) once its samples go to the worker, showWhole()
// once its level is known, redraw() as files are found, answer(message)
// for the worker's windows and bytes, showFile(index) and showFault(index)
// from a file's line.
export const detailView = {
    reset,
    start(recording, worker) {
        detail.recording = recording;
        detail.worker = worker;
    },
    showWhole() {
        showDetail({ start: 0, span: detail.recording.duration });
    },
    redraw: scheduleDetail,
    answer,
    showFile(index) {
        const file = detail.recording.files[index];
        selectFile(index);
        showDetail(drawing.viewAround(file.start, file.end, detail.recording.duration), true);
    },
    showFault(index) {
        showFaultAt(index, detail.recording.files[index].faults[0], true);
    },
};

function wireKeys(canvas) {
    canvas.addEventListener('keydown', (event) => {
        if (detail.view === null) {
            return;
        }
        const step = event.shiftKey ? 0.5 : 0.1;
        const keys = {
            ArrowLeft: () => moveDetail(-step),
            ArrowRight: () => moveDetail(step),
            PageUp: () => moveDetail(-1),
            PageDown: () => moveDetail(1),
            '+': () => zoomDetail(0.5),
            '=': () => zoomDetail(0.5),
            ArrowUp: () => zoomDetail(0.5),
            '-': () => zoomDetail(2),
            ArrowDown: () => zoomDetail(2),
            Home: () => showDetail({ start: 0, span: detail.view.span }),
            End: () => showDetail({ start: detail.recording.duration, span: detail.view.span }),
        };
        if (keys[event.key] !== undefined && !event.ctrlKey && !event.metaKey && !event.altKey) {
            event.preventDefault();
            keys[event.key]();
        }
    });
}

// A drag moves the view, the wheel zooms it about the pointer.
function wirePointer(canvas) {
    let drag = null;
    canvas.addEventListener('pointerdown', (event) => {
        if (detail.view !== null) {
            drag = { x: event.clientX, start: detail.view.start };
            canvas.setPointerCapture(event.pointerId);
        }
    });
    canvas.addEventListener('pointermove', (event) => {
        if (drag !== null) {
            const start = drag.start - ((event.clientX - drag.x) / canvas.clientWidth) * detail.view.span;
            detail.view = drawing.clampView({ start, span: detail.view.span }, detail.recording.duration);
            askWindow();
            scheduleDetail();
        }
    });
    const endDrag = () => {
        drag = null;
    };
    canvas.addEventListener('pointerup', endDrag);
    canvas.addEventListener('pointercancel', endDrag);
    canvas.addEventListener('wheel', (event) => {
        if (detail.view === null) {
            return;
        }
        event.preventDefault();
        const at = detail.view.start + (event.offsetX / canvas.clientWidth) * detail.view.span;
        detail.view = drawing.zoomView(detail.view, Math.exp(event.deltaY * 0.002), at, detail.recording.duration);
        askWindow();
        scheduleDetail();
    }, { passive: false });
}

// A click on the overview brings the detail view there: to a fault when
// one is marked within a few pixels.
function wireOverview() {
    const overview = byId('overview');
    overview.addEventListener('click', (event) => {
        const { recording } = detail;
        if (recording === null || detail.view === null) {
            return;
        }
        const perPixel = recording.duration / overview.clientWidth;
        const at = event.offsetX * perPixel;
        const near = drawing.faultsInView(recording.files, { start: at - 4 * perPixel, span: 8 * perPixel });
        if (near.length > 0) {
            showFaultAt(near[0].file, near[0].seconds, false);
            return;
        }
        const span = Math.min(detail.view.span, 10);
        showDetail({ start: at - span / 2, span });
    });
}

export function wireDetailView() {
    const canvas = byId('detail');
    byId('detail-earlier').addEventListener('click', () => moveDetail(-0.25));
    byId('detail-later').addEventListener('click', () => moveDetail(0.25));
    byId('detail-zoom-in').addEventListener('click', () => zoomDetail(0.5));
    byId('detail-zoom-out').addEventListener('click', () => zoomDetail(2));
    byId('detail-whole').addEventListener('click', detailView.showWhole);
    byId('detail-go').addEventListener('click', goToByte);
    byId('detail-offset').addEventListener('keydown', (event) => {
        if (event.key === 'Enter') {
            goToByte();
        }
    });
    wireKeys(canvas);
    wirePointer(canvas);
    new ResizeObserver(scheduleDetail).observe(canvas);
    wireOverview();
    const legend = byId('detail-legend');
    const keys = [...drawing.kinds, { label: 'where a file went wrong', colour: drawing.faultColour },
        { label: 'bits re-aligned after a slip', colour: drawing.realignedColour }];
    for (const key of keys) {
        const item = element('li', key.label);
        item.prepend(colourSwatch(key.colour));
        legend.append(item);
    }
}
