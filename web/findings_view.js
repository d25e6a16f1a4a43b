// kelmcheck's findings beside the editor: each one a link to its line,
// which, clicked, selects that line in the editor. The module finds them;
// this only lays them out.
import { byId } from './page_helpers.js';

// Selects line (from 1) of the text area and scrolls it into view.
export function goToLine(editor, line) {
    const lines = editor.value.split('\n');
    const index = Math.min(Math.max(line, 1), lines.length) - 1;
    let start = 0;
    for (let i = 0; i < index; ++i) {
        start += lines[i].length + 1;
    }
    editor.focus();
    editor.setSelectionRange(start, start + lines[index].length);
    const lineHeight = parseFloat(getComputedStyle(editor).lineHeight) || 16;
    editor.scrollTop = Math.max(0, (index - 2) * lineHeight);
}

// Shows the findings of checked ({read, findings}, as KelmApi.check gives
// them) for the editor's text.
export function showFindings(checked) {
    const list = byId('findings');
    const summary = byId('findings-summary');
    list.replaceChildren();
    const errors = checked.findings.filter((finding) => finding.error).length;
    const warnings = checked.findings.length - errors;
    if (!checked.read) {
        summary.textContent = 'The listing could not be read.';
    } else if (checked.findings.length === 0) {
        summary.textContent = 'Nothing found: the machine runs this listing typed as from its image.';
    } else {
        summary.textContent = `${errors} ${errors === 1 ? 'error' : 'errors'}, ` +
            `${warnings} ${warnings === 1 ? 'warning' : 'warnings'}:`;
    }
    for (const finding of checked.findings) {
        const item = document.createElement('li');
        item.className = finding.error ? 'finding error' : 'finding warning';
        const link = document.createElement('a');
        link.href = `#editor-line-${finding.fileLine}`;
        link.dataset.line = String(finding.fileLine);
        link.textContent = `${finding.fileLine}: ${finding.error ? 'error' : 'warning'}`;
        link.title = finding.text;
        link.addEventListener('click', (event) => {
            event.preventDefault();
            goToLine(byId('editor'), finding.fileLine);
        });
        item.append(link, ` ${finding.message}`);
        list.append(item);
    }
    byId('findings-part').hidden = false;
}
