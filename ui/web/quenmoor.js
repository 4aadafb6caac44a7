// The web page's view of the editor: it forwards the controls' events to the editor (compiled to
// WebAssembly), shows what the editor asks it to show, and reads and writes the browser's files
// around the editor's commands. The editor works on the page's copy of the file; after a save,
// the bytes the save changed in the copy are written into the file itself (in place where the
// browser can, else offered as a download). What a command does is never decided here.
// The build puts it at the head of the editor's module, one script for the page to fetch; it
// runs before the module and hands it its `Module`. The page's first script (page_start.js),
// in the page itself, has already begun compiling the WebAssembly and reading a handed file.

const page = (() => {
  'use strict';
  const pageStart = self.quenmoorStart; // the page's first script (page_start.js)
  const byId = (id) => document.getElementById(id);
  const box = (field) => document.querySelector(`input[data-field="${field}"]`);
  const folder = '/files';

  let current = null;    // the current file: {name, handle, size, lastModified}
  let busy = false;      // a load or save is under way between the browser and the editor
  let following = null;  // a look at the file under way: a load or save waits for it
  let held = null;       // messages held back while a save's bytes are written
  const typed = new Set(); // boxes typed in since the last load or save
  const queue = [];      // messages waiting for the one shown to close
  let focusAfter = null; // where the focus goes once the last message is closed
  let ended = false;
  // The editor's module has started: a file handed before then is read meanwhile, and goes to
  // the editor once it has.
  let nowRunning;
  const running = new Promise((resolve) => { nowRunning = resolve; });
  let isRunning = false;
  running.then(() => { isRunning = true; });
  // What the user does before then (typing, File > Exit) reaches the editor once it has, in the
  // order done.
  const once = (work) => (isRunning ? work() : running.then(work));

  const editor = {
    load: (name) => Module.ccall('quenmoor_load', null, ['string'], [name]),
    save: () => Module._quenmoor_save(),
    question: () => Module.ccall('quenmoor_question', 'string', [], []),
    questionTitle: () => Module.ccall('quenmoor_question_title', 'string', [], []),
    agree: () => Module._quenmoor_agree(),
    exit: () => Module._quenmoor_exit(),
    edited: (field) => Module._quenmoor_edited(field),
    fileMayHaveChanged: () => Module._quenmoor_file_may_have_changed(),
    writeFailed: (why) => Module.ccall('quenmoor_write_failed', null, ['string'], [why]),
    openFailed: (name, why) =>
      Module.ccall('quenmoor_open_failed', null, ['string', 'string'], [name, why]),
    currentFile: () => Module.ccall('quenmoor_current_file', 'string', [], []),
    fileTypes: () => JSON.parse(Module.ccall('quenmoor_file_types', 'string', [], [])),
  };

  // In-place writing needs the File System Access API's writable files.
  const writesInPlace = typeof FileSystemFileHandle !== 'undefined' &&
    'createWritable' in FileSystemFileHandle.prototype;

  // --- what the editor asks of its view -----------------------------------------------------

  const dialog = byId('MessageBox');

  function showNextMessage() {
    const next = queue.shift();
    byId('MessageBoxTitle').textContent = next.title;
    byId('MessageBoxPrompt').textContent = next.prompt;
    byId('MessageBoxIcon').className = 'icon ' + (next.critical ? 'critical' : 'exclamation');
    dialog.showModal();
    byId('MessageBoxOk').focus();
  }

  function showMessage(prompt, title, critical) {
    if (held) {
      held.push({prompt, title, critical});
      return;
    }
    if (!dialog.open && queue.length === 0 && !focusAfter)
      focusAfter = document.activeElement;
    queue.push({prompt, title, critical});
    if (!dialog.open)
      showNextMessage();
  }

  // A question the editor left: answered Yes or No in the page, No unless the user says Yes.
  const question = byId('Question');
  function ask(prompt, title) {
    if (!focusAfter)
      focusAfter = document.activeElement;
    byId('QuestionTitle').textContent = title;
    byId('QuestionPrompt').textContent = prompt;
    question.returnValue = '';
    question.showModal();
    byId('QuestionNo').focus();
    return new Promise((resolve) => {
      question.addEventListener('close', () => {
        const target = focusAfter;
        focusAfter = null;
        if (target && target.isConnected && target !== document.body)
          target.focus();
        resolve(question.returnValue === 'yes');
      }, {once: true});
    });
  }

  dialog.addEventListener('close', () => {
    if (queue.length > 0) {
      showNextMessage();
      return;
    }
    const target = focusAfter;
    focusAfter = null;
    if (target && target.isConnected && target !== document.body) {
      target.focus();
      if (target.select)
        target.select();
    }
  });

  const view = {
    fieldText: (field) => box(field).value,
    setFieldText: (field, text) => { box(field).value = text; },
    focusField: (field) => {
      // Once the message that says why is closed, when there is one.
      if (dialog.open || queue.length > 0 || held) {
        focusAfter = box(field);
      } else {
        box(field).focus();
        box(field).select();
      }
    },
    later: () => setTimeout(() => Module._quenmoor_run_later(), 0),
    showCurrentFile: (name, note) => {
      byId('Status').textContent = note || name;
    },
    showMessage,
    end: () => {
      ended = true;
      window.close(); // an installed app's window closes; a tab opened by the user stays
      document.body.replaceChildren(Object.assign(document.createElement('p'),
        {className: 'ended', textContent: 'Quenmoor has ended. Reload the page to start it again.'}));
    },
  };

  // --- files --------------------------------------------------------------------------------

  async function bytesOf(file) {
    return new Uint8Array(await file.arrayBuffer());
  }

  function copyPath(name) {
    return `${folder}/${name}`;
  }

  // Makes the file `reading` reads (with its handle, where the browser gave one) the current
  // file through the editor's File > Load; the editor decides whether it becomes current.
  async function load(name, handle, reading) {
    if (busy || ended)
      return;
    busy = true;
    await following;
    try {
      let read;
      try {
        read = await reading;
      } catch (e) {
        await running;
        editor.openFailed(name, reasonOf(e));
        return;
      }
      const {file, bytes} = read;
      await running;
      Module.FS.writeFile(copyPath(file.name), bytes);
      editor.load(file.name);
      if (editor.currentFile() === file.name) {
        current = {name: file.name, handle, size: file.size, lastModified: file.lastModified};
        typed.clear();
        const notice = byId('Notice');
        notice.hidden = !!(handle && writesInPlace);
        notice.textContent = 'This browser cannot write into a file in place: ' +
          'Save! downloads the changed file under the same name instead.';
      }
    } finally {
      busy = false;
    }
  }

  const openHandle = (handle) => load(handle.name, handle, pageStart.read(handle));
  const openFile = (file) => load(file.name, null, pageStart.read(file));

  // File > Load: the system's file picker where the browser has one, else the file input.
  async function chooseFile() {
    if (busy || ended)
      return;
    await running;
    const types = editor.fileTypes();
    if (window.showOpenFilePicker) {
      let handles;
      try {
        handles = await window.showOpenFilePicker({
          types: [{description: types.description,
                   accept: {'application/octet-stream': types.accept}}],
          excludeAcceptAllOption: false,
          multiple: false,
        });
      } catch (e) {
        if (e.name !== 'AbortError')
          showMessage(e.message, 'Quenmoor', true);
        return; // cancelled: the file and the typed values stay as they were
      }
      await openHandle(handles[0]);
      return;
    }
    const input = byId('FileInput');
    input.accept = types.accept.join(',');
    input.value = '';
    input.click();
  }

  byId('FileInput').addEventListener('change', (event) => {
    const file = event.target.files[0];
    if (file)
      openFile(file);
  });

  function reasonOf(e) {
    if (e && e.name === 'NotAllowedError')
      return 'the browser was not given permission to it; nothing was written';
    if (e && e.name === 'NotFoundError')
      return 'it is no longer there (removed or renamed)';
    return (e && e.message) || String(e);
  }

  // Where two files' bytes differ, as [start, end) ranges.
  function changedRanges(before, after) {
    const ranges = [];
    const length = Math.max(before.length, after.length);
    for (let i = 0; i < length;) {
      if (i < before.length && i < after.length && before[i] === after[i]) {
        ++i;
        continue;
      }
      const start = i;
      while (i < length && !(i < before.length && i < after.length && before[i] === after[i]))
        ++i;
      ranges.push([start, Math.min(i, after.length)]);
    }
    return ranges.filter(([start, end]) => end > start);
  }

  function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, i) => byte === b[i]);
  }

  // Writes only the changed bytes into the file, then reads it back and compares.
  async function writeInPlace(handle, before, after) {
    const writable = await handle.createWritable({keepExistingData: true});
    try {
      for (const [start, end] of changedRanges(before, after))
        await writable.write({type: 'write', position: start, data: after.subarray(start, end)});
      if (after.length < before.length)
        await writable.truncate(after.length);
      await writable.close();
    } catch (e) {
      await writable.abort().catch(() => {});
      throw e;
    }
    const file = await handle.getFile();
    if (!sameBytes(await bytesOf(file), after))
      throw new Error('read back, it does not hold what was written');
    return file;
  }

  function download(bytes, name) {
    const link = byId('Download');
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.href = url;
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function permitted(handle) {
    const options = {mode: 'readwrite'};
    if ((await handle.queryPermission(options)) === 'granted')
      return true;
    try {
      return (await handle.requestPermission(options)) === 'granted';
    } catch (e) {
      return false;
    }
  }

  // Save!: the editor saves into the page's copy, taken fresh from the file; what it changed
  // there is then written into the file, and only then are its messages ("Saved!") shown.
  async function save() {
    if (busy || ended || !current)
      return;
    busy = true;
    await following;
    const file = current;
    const path = copyPath(file.name);
    try {
      const inPlace = file.handle && writesInPlace;
      if (inPlace) {
        if (!(await permitted(file.handle))) {
          editor.writeFailed('the browser was not given permission to write it; nothing was written');
          return;
        }
        try {
          const now = await file.handle.getFile();
          if (now.size !== file.size || now.lastModified !== file.lastModified) {
            Module.FS.writeFile(path, await bytesOf(now));
            Object.assign(file, {size: now.size, lastModified: now.lastModified});
            editor.fileMayHaveChanged();
          }
        } catch (e) {
          if (e.name === 'NotFoundError')
            gone(file);
          else
            throw e;
        }
      }
      const before = copyOf(path);
      const typedBefore = new Set(typed);
      const saveHeld = () => {
        held = [];
        try {
          editor.save();
          return held;
        } finally {
          held = null;
        }
      };
      let messages = saveHeld();
      const asked = editor.question();
      if (asked) {
        messages.forEach((m) => showMessage(m.prompt, m.title, m.critical));
        if (!(await ask(asked, editor.questionTitle())))
          return; // nothing written, as the user chose; the boxes keep what was typed
        editor.agree();
        messages = saveHeld();
      }
      const after = copyOf(path);
      if (before && after && !sameBytes(before, after)) {
        if (inPlace) {
          try {
            const written = await writeInPlace(file.handle, before, after);
            Object.assign(file, {size: written.size, lastModified: written.lastModified});
          } catch (e) {
            // Nothing counts as saved: the copy is the file again, the boxes stay typed in.
            Module.FS.writeFile(path, before);
            typedBefore.forEach((field) => editor.edited(field));
            editor.writeFailed(reasonOf(e));
            return;
          }
        } else {
          download(after, file.name);
        }
      }
      typed.clear();
      messages.forEach((m) => showMessage(m.prompt, m.title, m.critical));
    } catch (e) {
      editor.writeFailed(reasonOf(e));
    } finally {
      busy = false;
    }
  }

  function copyOf(path) {
    try {
      return Module.FS.readFile(path);
    } catch (e) {
      return null;
    }
  }

  // The file is gone from the browser's view: so is the copy, which the editor then finds.
  function gone(file) {
    try {
      Module.FS.unlink(copyPath(file.name));
    } catch (e) {
      // already gone
    }
  }

  // While the page is visible, its file is looked at every second; the editor shows what a
  // change brings in the boxes not typed in.
  function follow() {
    const file = current;
    if (!file || !file.handle || busy || following || ended ||
        document.visibilityState !== 'visible')
      return;
    following = lookAt(file).finally(() => { following = null; });
  }

  async function lookAt(file) {
    let now;
    try {
      now = await file.handle.getFile();
    } catch (e) {
      if (!busy && file === current && copyOf(copyPath(file.name))) {
        gone(file);
        editor.fileMayHaveChanged();
      }
      return;
    }
    if (now.size === file.size && now.lastModified === file.lastModified &&
        copyOf(copyPath(file.name)))
      return;
    const bytes = await bytesOf(now);
    if (busy || file !== current)
      return; // a load or save came meanwhile, and takes the file as it is then
    Module.FS.writeFile(copyPath(file.name), bytes);
    Object.assign(file, {size: now.size, lastModified: now.lastModified});
    editor.fileMayHaveChanged();
  }

  // --- the menu and the keys ----------------------------------------------------------------

  const menuButton = document.querySelector('.menubar > button');
  const menu = byId(menuButton.getAttribute('aria-controls'));
  const items = [...menu.querySelectorAll('button')];
  let focusBeforeMenu = null;

  function openMenu() {
    if (!menu.hidden)
      return;
    focusBeforeMenu = document.activeElement;
    menu.hidden = false;
    menuButton.setAttribute('aria-expanded', 'true');
    items[0].focus();
  }

  function closeMenu(restoreFocus) {
    if (menu.hidden)
      return;
    menu.hidden = true;
    menuButton.setAttribute('aria-expanded', 'false');
    if (restoreFocus && focusBeforeMenu && focusBeforeMenu.isConnected)
      focusBeforeMenu.focus();
  }

  function choose(item) {
    closeMenu(true);
    if (item.id === 'MenuFileLoad')
      chooseFile();
    else if (item.id === 'MenuFileExit')
      once(editor.exit);
  }

  menuButton.addEventListener('click', () => (menu.hidden ? openMenu() : closeMenu(true)));
  items.forEach((item) => item.addEventListener('click', () => choose(item)));
  document.addEventListener('click', (event) => {
    if (!menu.hidden && !menu.contains(event.target) && event.target !== menuButton)
      closeMenu(false);
  });

  document.addEventListener('keydown', (event) => {
    if (dialog.open || ended)
      return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (event.altKey && !event.ctrlKey && !event.metaKey) {
      const letter = event.code.startsWith('Key') ? event.code.slice(3).toLowerCase() : key;
      if (letter === menuButton.dataset.accessKey) {
        event.preventDefault();
        openMenu();
      }
      return;
    }
    if (menu.hidden)
      return;
    const at = items.indexOf(document.activeElement);
    if (key === 'Escape') {
      event.preventDefault();
      closeMenu(true);
    } else if (key === 'ArrowDown' || key === 'ArrowUp') {
      event.preventDefault();
      const step = key === 'ArrowDown' ? 1 : items.length - 1;
      items[(Math.max(at, 0) + step) % items.length].focus();
    } else if (key === 'Tab') {
      closeMenu(false);
    } else {
      const item = items.find((i) => i.dataset.accessKey === key);
      if (item) {
        event.preventDefault();
        choose(item);
      }
    }
  });

  // --- the controls -------------------------------------------------------------------------

  document.querySelectorAll('input[data-field]').forEach((input) => {
    input.addEventListener('input', () => {
      const field = Number(input.dataset.field);
      typed.add(field);
      once(() => editor.edited(field));
    });
  });
  byId('Command1').addEventListener('click', () => save());
  // Cancel has no command.

  // A file dropped on the page loads as from File > Load, with a handle where the browser gives
  // one (asked for before the drop's data goes away).
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    const item = [...event.dataTransfer.items].find((i) => i.kind === 'file');
    if (!item)
      return;
    const file = item.getAsFile();
    const handle = item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
    Promise.resolve(handle).catch(() => null).then((h) =>
      h && h.kind === 'file' ? openHandle(h) : openFile(file));
  });

  function started() {
    // The editor names each file as the browser does, by its name alone: the copies are made
    // in the editor's current folder.
    Module.FS.mkdir(folder);
    Module.FS.chdir(folder);
    nowRunning();
    setInterval(follow, 1000);
    document.documentElement.dataset.ready = 'true';
  }

  // The service worker keeps the site for the next visit, offline: started once this one has
  // loaded and the browser is idle, so it takes nothing from the page's own start.
  if ('serviceWorker' in navigator) {
    const register = () => navigator.serviceWorker.register('service-worker.js').catch(() => {});
    const whenIdle = () => (window.requestIdleCallback ?
      requestIdleCallback(register, {timeout: 2000}) : setTimeout(register, 500));
    if (document.readyState === 'complete')
      whenIdle();
    else
      window.addEventListener('load', whenIdle, {once: true});
  }

  // The WebAssembly the page's first script compiles, made the editor's module; where it cannot
  // be, the page says why in its status line.
  function instantiate(imports, receive) {
    pageStart.compiled.then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => receive(instance), (e) => pageStart.cannotStart((e && e.message) || e));
    return {};
  }

  // The files handed to the page before now, and from now on, are loaded here.
  pageStart.takeOver(load);

  return {view, started, instantiate};
})();

// What the editor's module takes from the page: the view it calls, its WebAssembly, and when it
// is ready.
var Module = {
  view: page.view,
  instantiateWasm: page.instantiate,
  onRuntimeInitialized: page.started,
};
