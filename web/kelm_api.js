// The toolkit's WebAssembly module as the page, its worker and the tests use
// it: bytes go into the module's memory, the conversion or the listing runs
// there with the commands' own code, and the results come back as bytes and
// the command's message. Loaded by a script tag, importScripts or require.
(function (root) {
    'use strict';

    function u16(bytes, at) {
        return bytes[at] | (bytes[at + 1] << 8);
    }

    // Copies bytes into the module's memory for the length of call(pointer).
    function withBytes(module, bytes, call) {
        const pointer = module._malloc(Math.max(bytes.length, 1));
        module.HEAPU8.set(bytes, pointer);
        try {
            return call(pointer);
        } finally {
            module._free(pointer);
        }
    }

    function withString(module, text, call) {
        const size = module.lengthBytesUTF8(text) + 1;
        const pointer = module._malloc(size);
        module.stringToUTF8(text, pointer, size);
        try {
            return call(pointer);
        } finally {
            module._free(pointer);
        }
    }

    // A run's result, copied out of the module's memory, which is freed.
    function takeResult(module, result) {
        const data = module._kelm_result_output(result);
        const size = module._kelm_result_output_size(result);
        const taken = {
            ok: module._kelm_result_ok(result) === 1,
            output: module.HEAPU8.slice(data, data + size),
            message: module.UTF8ToString(module._kelm_result_message(result)),
            fault: module.UTF8ToString(module._kelm_result_fault(result)),
            faultOffset: module._kelm_result_fault_offset(result),
        };
        module._kelm_free_result(result);
        return taken;
    }

    // The header's layout and the record's, as the module reads and writes
    // them; all 16-bit values are little-endian.
    function imageFormat(module) {
        return {
            magic: module.UTF8ToString(module._kelm_format_magic()),
            nameOffset: module._kelm_format_name_offset(),
            nameSize: module._kelm_format_name_size(),
            typeOffset: module._kelm_format_type_offset(),
            loadAddressOffset: module._kelm_format_load_address_offset(),
            headerSize: module._kelm_format_header_size(),
            recordHeaderSize: module._kelm_format_record_header_size(),
            endMarkerSize: module._kelm_format_end_marker_size(),
            basicType: module._kelm_format_basic_type(),
            machineCodeType: module._kelm_format_machine_code_type(),
            lastAddress: module._kelm_format_last_address(),
        };
    }

    function bind(module) {
        const format = imageFormat(module);
        const tokenTexts = [];
        for (let byte = 0; byte < 256; ++byte) {
            tokenTexts.push(module.UTF8ToString(module._kelm_token_text(byte)));
        }
        // A command's run, entry(bytes, size, name), on bytes under a file's
        // name, and the text entry(name) gives for a name.
        const run = (entry, bytes, name) => withBytes(module, bytes, (pointer) =>
            withString(module, name, (namePointer) => takeResult(module, entry(pointer, bytes.length, namePointer))));
        const textFor = (entry, name) => withString(module, name, (pointer) => module.UTF8ToString(entry(pointer)));
        return {
            imageFormat: format,
            // The parts of an image that its listing (listed) read, laid out:
            // see readImage.
            readImage(bytes, listed) {
                return readImage(format, bytes, listed);
            },
            // kelmtok NAME on the listing's bytes: {ok, output (the image),
            // message (as printed, with its newline; empty on success)}.
            convert(bytes, name) {
                return run(module._kelm_convert, bytes, name);
            },
            // kelmcheck NAME on the listing's bytes: {read (false when it
            // could not be read), findings: [{fileLine, basicLine, error
            // (else a warning), message, text (the line kelmcheck prints)}]}.
            check(bytes, name) {
                return withBytes(module, bytes, (pointer) => withString(module, name, (namePointer) => {
                    const result = module._kelm_check(pointer, bytes.length, namePointer);
                    const findings = [];
                    const count = module._kelm_findings_count(result);
                    for (let i = 0; i < count; ++i) {
                        findings.push({
                            fileLine: module._kelm_finding_file_line(result, i),
                            basicLine: module._kelm_finding_basic_line(result, i),
                            error: module._kelm_finding_is_error(result, i) === 1,
                            message: module.UTF8ToString(module._kelm_finding_message(result, i)),
                            text: module.UTF8ToString(module._kelm_finding_text(result, i)),
                        });
                    }
                    const read = module._kelm_findings_read(result) === 1;
                    module._kelm_free_findings(result);
                    return { read, findings };
                }));
            },
            // kelmlist NAME on the image's bytes: {ok, output (the listing as
            // far as it got), message, faultOffset}.
            list(bytes, name) {
                return run(module._kelm_list, bytes, name);
            },
            // Whether the image's first four bytes are a magic the commands
            // read: "VZF0", "VZFO", or two spaces and two zero bytes.
            isReadMagic(bytes) {
                return withBytes(module, bytes, (pointer) =>
                    module._kelm_is_read_magic(pointer, bytes.length) === 1);
            },
            imageName(name) {
                return textFor(module._kelm_image_name, name);
            },
            // The name the listing of the image's bytes is offered under:
            // prog.vz gives prog.asm for machine code, prog.bas otherwise.
            listingName(name, bytes) {
                return withBytes(module, bytes, (pointer) => withString(module, name, (namePointer) =>
                    module.UTF8ToString(module._kelm_listing_name(namePointer, pointer, bytes.length))));
            },
            tokenText(byte) {
                return tokenTexts[byte];
            },
            // For each byte of a record's text: the number of bytes of the
            // keyword LIST shows from there (1 for a token, 3 for the stored
            // remark 3A 93 FB, 2 for the stored ELSE 3A 95), 0 where the byte
            // stands as it is or lies inside such a keyword. The keyword shown
            // is the token text of its last byte.
            markTokens(text) {
                return withBytes(module, text, (pointer) => {
                    const marks = module._malloc(Math.max(text.length, 1));
                    try {
                        module._kelm_mark_tokens(pointer, text.length, marks);
                        return module.HEAPU8.slice(marks, marks + text.length);
                    } finally {
                        module._free(marks);
                    }
                });
            },
            // kelmdisk dir NAME and kelmdisk extract NAME on a disk image's
            // bytes: {ok (a disk image), message (why not), lines (dir's),
            // faults (a fault among them), files: [{line (extract's), fileName
            // (as extract names it), bytes, image (a program image, to list
            // and play), damaged}]}.
            readDisk(bytes, name) {
                return withBytes(module, bytes, (pointer) => withString(module, name, (namePointer) => {
                    const disk = module._kelm_disk_read(pointer, bytes.length, namePointer);
                    const text = (entry, i) => module.UTF8ToString(entry(disk, i));
                    const lines = [];
                    for (let i = 0; i < module._kelm_disk_line_count(disk); ++i) {
                        lines.push(text(module._kelm_disk_line, i));
                    }
                    const files = [];
                    for (let i = 0; i < module._kelm_disk_file_count(disk); ++i) {
                        const data = module._kelm_disk_file_bytes(disk, i);
                        files.push({
                            line: text(module._kelm_disk_file_line, i),
                            fileName: text(module._kelm_disk_file_name, i),
                            bytes: module.HEAPU8.slice(data, data + module._kelm_disk_file_size(disk, i)),
                            image: module._kelm_disk_file_is_image(disk, i) === 1,
                            damaged: module._kelm_disk_file_damaged(disk, i) === 1,
                        });
                    }
                    const read = {
                        ok: module._kelm_disk_ok(disk) === 1,
                        message: module.UTF8ToString(module._kelm_disk_message(disk)),
                        faults: module._kelm_disk_faults(disk) === 1,
                        lines,
                        files,
                    };
                    module._kelm_disk_free(disk);
                    return read;
                }));
            },
            // kelmtape save NAME on the image's bytes: {ok, output (the WAV
            // file), message}.
            saveTape(bytes, name) {
                return run(module._kelm_tape_save, bytes, name);
            },
            noProgramMessage(name) {
                return textFor(module._kelm_tape_no_program, name);
            },
            tapeAudioName(name) {
                return textFor(module._kelm_tape_audio_name, name);
            },
            // A recording's samples (one Float32Array per channel) as a
            // 16-bit PCM WAV file.
            wavFile(rate, channels) {
                const count = channels.length === 0 ? 0 : channels[0].length;
                const pointer = module._malloc(Math.max(count * channels.length * 4, 1));
                try {
                    const heap = module.HEAPF32;
                    channels.forEach((samples, channel) => {
                        for (let i = 0; i < count; ++i) {
                            heap[pointer / 4 + i * channels.length + channel] = samples[i];
                        }
                    });
                    return takeResult(module, module._kelm_wav_file(pointer, count, channels.length, rate)).output;
                } finally {
                    module._free(pointer);
                }
            },
            // The input level kelmtape record shows for a peak: {db, text}.
            inputLevel(peak) {
                return { db: module._kelm_level_db(peak), text: module.UTF8ToString(module._kelm_level_text(peak)) };
            },
            // What kelmtape record says of the gaps in its input, at these
            // seconds: one line, empty for none.
            soundGaps(seconds) {
                const pointer = module._malloc(Math.max(seconds.length * 8, 1));
                try {
                    module.HEAPF64.set(seconds, pointer / 8);
                    return module.UTF8ToString(module._kelm_sound_gaps(pointer, seconds.length));
                } finally {
                    module._free(pointer);
                }
            },
            // kelmtape load on a recording's samples (one Float32Array per
            // channel), block after block: onFile gets each file found, in
            // tape order ({ok, output (the image), message (its line, with its
            // newline), fileName, start and end (seconds into the recording
            // where its leader begins and where reading it stopped), result
            // ("ok", "damaged", "checksum_error", "fragment", "no_header"),
            // faultSeconds (the first of faults, or null), faults (the
            // seconds of each place it went wrong), realigned (where a BASIC
            // program's bits were re-aligned after a slip: [{seconds, bits}]),
            // parts ({leader, header,
            // data, end} in seconds, null where not reached), channel (the
            // one it was read from)}; fileName is empty for a leader alone,
            // which is kept as no file),
            // onProgress the seconds read so far after each block.
            readRecording(rate, channels, onFile, onProgress) {
                const reader = this.openRecording(rate, channels);
                try {
                    reader.read(onFile, onProgress);
                } finally {
                    reader.free();
                }
            },
            // The same reading, kept open: read(onFile, onProgress) reads the
            // whole recording as readRecording does; then trace(from, to,
            // channel) reads the window [from, to] (seconds) of a channel
            // again, exactly as the first reading went, and gives what the
            // decoder saw there: {halves: [{start, length, kind ("short",
            // "long", "other"), high}], bits: [{start, end, value}], bytes:
            // [{start, value, part ("leader", "sync", "type", "name",
            // "addresses", "data", "checksum"), offset (in the file's data)}],
            // truncated}, times in seconds. free() lets it go. A recording
            // made as it plays starts with empty channels: append(more,
            // atEnd, onFile) reads each stretch as it comes (one
            // Float32Array per channel), atEnd finishing the recording
            // after it; samples() gives the channels so far, and reading()
            // what the decoder is in, as kelmtape record's live line says it.
            openRecording(rate, channels) {
                const tape = module._kelm_tape_start(rate, channels.length);
                let frames = channels.length === 0 ? 0 : channels[0].length;
                let kept = channels;  // a live recording's room, more than frames
                let taken = 0;
                const names = (name, count) => Array.from({ length: count }, (_, i) => module.UTF8ToString(name(i)));
                const halfKinds = names(module._kelm_tape_half_kind, 3);
                const parts = names(module._kelm_tape_part, 8);
                // Puts count frames from at into the module's block.
                const fill = (at, count) => {
                    const block = module._kelm_tape_block(tape, count) / 4;
                    const heap = module.HEAPF32;  // after the call: memory may have grown
                    if (channels.length === 1) {
                        heap.set(channels[0].subarray(at, at + count), block);
                    } else {
                        channels.forEach((samples, channel) => {
                            for (let i = 0; i < count; ++i) {
                                heap[block + i * channels.length + channel] = samples[at + i];
                            }
                        });
                    }
                };
                // The list-th list of the trace, of width numbers an entry.
                const list = (which, width, make) => {
                    const count = module._kelm_tape_trace_count(tape, which);
                    const at = module._kelm_tape_trace_list(tape, which) / 8;
                    const numbers = module.HEAPF64.subarray(at, at + count * width);
                    const entries = new Array(count);
                    for (let i = 0; i < count; ++i) {
                        entries[i] = make(numbers, i * width);
                    }
                    return entries;
                };
                const take = (taken) => {
                    const file = takeResult(module, module._kelm_tape_file(tape, taken));
                    file.fileName = module.UTF8ToString(module._kelm_tape_file_name(tape, taken));
                    file.start = module._kelm_tape_file_start(tape, taken);
                    file.end = module._kelm_tape_file_end(tape, taken);
                    file.result = module.UTF8ToString(module._kelm_tape_file_result(tape, taken));
                    const fault = module._kelm_tape_file_fault_seconds(tape, taken);
                    file.faultSeconds = fault < 0 ? null : fault;
                    file.faults = [];
                    const marks = module._kelm_tape_file_fault_count(tape, taken);
                    for (let mark = 0; mark < marks; ++mark) {
                        file.faults.push(module._kelm_tape_file_fault_at(tape, taken, mark));
                    }
                    file.realigned = [];
                    const realigned = module._kelm_tape_file_realigned_count(tape, taken);
                    for (let mark = 0; mark < realigned; ++mark) {
                        file.realigned.push({
                            seconds: module._kelm_tape_file_realigned_at(tape, taken, mark),
                            bits: module._kelm_tape_file_realigned_bits(tape, taken, mark),
                        });
                    }
                    const part = (which) => {
                        const seconds = module._kelm_tape_file_part(tape, taken, which);
                        return seconds < 0 ? null : seconds;
                    };
                    file.parts = { leader: part(0), header: part(1), data: part(2), end: part(3) };
                    file.channel = module._kelm_tape_file_channel(tape, taken);
                    return file;
                };
                return {
                    read(onFile, onProgress) {
                        let at = 0;
                        do {
                            const count = Math.min(recordingBlock, frames - at);
                            fill(at, count);
                            at += count;
                            const found = module._kelm_tape_decode(tape, count, at === frames ? 1 : 0);
                            for (; taken < found; ++taken) {
                                onFile(take(taken));
                            }
                            onProgress(module._kelm_tape_seconds(tape));
                        } while (at < frames);
                    },
                    append(more, atEnd, onFile) {
                        const count = more.length === 0 ? 0 : more[0].length;
                        if (frames + count > (kept.length === 0 ? 0 : kept[0].length)) {
                            const room = Math.max(2 * (frames + count), rate * 60);
                            kept = kept.map((samples) => {
                                const grown = new Float32Array(room);
                                grown.set(samples.subarray(0, frames));
                                return grown;
                            });
                        }
                        if (count > 0) {
                            kept.forEach((samples, channel) => samples.set(more[channel], frames));
                        }
                        const at = frames;
                        frames += count;
                        channels = kept.map((samples) => samples.subarray(0, frames));
                        fill(at, count);
                        const found = module._kelm_tape_decode(tape, count, atEnd ? 1 : 0);
                        for (; taken < found; ++taken) {
                            onFile(take(taken));
                        }
                        return module._kelm_tape_seconds(tape);
                    },
                    samples() {
                        return channels;
                    },
                    reading() {
                        return module.UTF8ToString(module._kelm_tape_reading(tape));
                    },
                    trace(from, to, channel) {
                        let at = Math.floor(module._kelm_tape_replay_start(tape, from, to, channel));
                        // The decoder tells of a byte once it has read it
                        // all: it reads on a little past the window, so
                        // that what begins in it is told.
                        const last = Math.min(frames, Math.ceil((to + traceRunOn) * rate) + 1);
                        do {
                            const count = Math.max(0, Math.min(recordingBlock, last - at));
                            fill(at, count);
                            at += count;
                            module._kelm_tape_replay(tape, count, at >= last ? 1 : 0);
                        } while (at < last);
                        return {
                            halves: list(0, 4, (n, i) => ({
                                start: n[i], length: n[i + 1], kind: halfKinds[n[i + 2]], high: n[i + 3] === 1,
                            })),
                            bits: list(1, 3, (n, i) => ({ start: n[i], end: n[i + 1], value: n[i + 2] })),
                            bytes: list(2, 4, (n, i) => ({
                                start: n[i], value: n[i + 1], part: parts[n[i + 2]], offset: n[i + 3],
                            })),
                            truncated: module._kelm_tape_trace_truncated(tape) === 1,
                        };
                    },
                    free() {
                        module._kelm_tape_free(tape);
                    },
                };
            },
        };
    }

    // Seconds read past a window traced: several bytes' worth.
    const traceRunOn = 0.1;

    // Frames of a recording handed to the decoder at a time.
    const recordingBlock = 65536;

    // The parts of an image that the listing read: the header's fields and
    // the records up to the end marker or, in a broken image, up to the
    // record at fault (listed is the listing's result: its fault and
    // faultOffset), by the image's format f; for machine code, instead of
    // records, code: {start, length}. The module has judged the chain; this
    // only lays it out.
    function readImage(f, bytes, listed) {
        const image = { header: null, records: [], endMarker: null, code: null, size: bytes.length };
        if (bytes.length < f.headerSize) {
            return image;
        }
        const nameBytes = bytes.slice(f.nameOffset, f.nameOffset + f.nameSize);
        image.header = {
            magic: bytes.slice(0, f.nameOffset),
            nameBytes,
            type: bytes[f.typeOffset],
            loadAddress: u16(bytes, f.loadAddressOffset),
        };
        if (listed.fault === 'not_an_image') {
            return image;
        }
        if (image.header.type === f.machineCodeType) {
            // Machine code: no records, its bytes from the start address on.
            image.code = { start: image.header.loadAddress, length: bytes.length - f.headerSize };
            return image;
        }
        let address = image.header.loadAddress;
        let offset = f.headerSize;
        for (;;) {
            if (offset + 2 > bytes.length) {
                return image;
            }
            const link = u16(bytes, offset);
            if (link === 0) {
                image.endMarker = { offset, address };
                return image;
            }
            if (listed.fault === 'broken_chain' && offset === listed.faultOffset) {
                return image;
            }
            const length = (link - address - f.recordHeaderSize) & 0xffff;
            const textStart = offset + f.recordHeaderSize;
            image.records.push({
                offset,
                address,
                link,
                number: u16(bytes, offset + 2),
                text: bytes.slice(textStart, textStart + length - 1),
            });
            address = link;
            offset = textStart + length;
        }
    }

    // The samples of a 16-bit PCM mono WAV file (as saveTape writes it) as
    // Web Audio takes them: each 16-bit value over 32768, exact in a float.
    // Returns {rate, samples}.
    function wavSamples(wav) {
        const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
        const tag = (at) => String.fromCharCode(...wav.subarray(at, at + 4));
        let rate = 0;
        for (let at = 12; at + 8 <= wav.length;) {
            const size = view.getUint32(at + 4, true);
            if (tag(at) === 'fmt ') {
                rate = view.getUint32(at + 12, true);
            } else if (tag(at) === 'data') {
                const count = Math.floor(Math.min(size, wav.length - at - 8) / 2);
                const samples = new Float32Array(count);
                for (let i = 0; i < count; ++i) {
                    samples[i] = view.getInt16(at + 8 + 2 * i, true) / 32768;
                }
                return { rate, samples };
            }
            at += 8 + size + (size & 1);  // chunks are padded to an even size
        }
        return { rate, samples: new Float32Array(0) };
    }

    const api = { bind, wavSamples };
    if (typeof module === 'object' && module.exports) {
        module.exports = api;
    } else {
        root.KelmApi = api;
    }
})(this);
