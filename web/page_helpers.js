// What the page's modules share: finding and making elements, hex and the
// machine's bytes as text, the times shown, and offering a file to save.

export const byId = (id) => document.getElementById(id);

export function hex(value, digits) {
    return '0x' + value.toString(16).toUpperCase().padStart(digits, '0');
}

export function hexBytes(bytes) {
    return Array.from(bytes, (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
}

// Bytes as text, one character per byte (the machine's text is not UTF-8).
export function byteText(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 8192) {
        text += String.fromCharCode(...bytes.subarray(at, at + 8192));
    }
    return text;
}

// A file's name without its extension: "tape" for "tape.wav" (and ".wav"
// for ".wav", which has none).
export function nameStem(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
}

// "1:05" for 65 seconds; tenths below ten seconds of recording.
export function clock(seconds, tenths) {
    const minutes = Math.floor(seconds / 60);
    const rest = seconds - 60 * minutes;
    const shown = tenths ? rest.toFixed(1).padStart(4, '0') : String(Math.floor(rest)).padStart(2, '0');
    return `${minutes}:${shown}`;
}

export function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) {
        made.textContent = text;
    }
    if (className) {
        made.className = className;
    }
    return made;
}

// A small square of a colour, beside the words that say what it stands for.
export function colourSwatch(colour) {
    const square = element('span', undefined, 'swatch');
    square.style.background = colour;
    square.setAttribute('aria-hidden', 'true');
    return square;
}

export function offerDownload(link, bytes, name, type) {
    if (link.href) {
        URL.revokeObjectURL(link.href);
    }
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    link.textContent = `Download ${name}`;
    link.hidden = false;
}

// Hands the browser a file to save, as a download link would.
export function saveFile(bytes, name, type) {
    const link = element('a');
    offerDownload(link, bytes, name, type);
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// Sizes the canvas to its shown size in device pixels and clears it:
// {context, scale (device pixels a CSS pixel), width, height}.
export function clearCanvas(canvas) {
    const scale = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * scale));
    const height = Math.max(1, Math.round(canvas.clientHeight * scale));
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.clearRect(0, 0, width, height);
    return { context, scale, width, height };
}
