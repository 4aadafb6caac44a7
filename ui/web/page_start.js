// The page's first script, written into the head of the page so that it runs before anything
// else is fetched: the editor's WebAssembly starts downloading and compiles as it arrives, and a
// save state handed to the page meanwhile (an installed app opened with one) is read at once.
// The view (quenmoor.js) takes both over when it runs, and loads what was handed as if handed
// then.
'use strict';
self.quenmoorStart = (() => {
  // Compiled as it arrives where the server says it is WebAssembly, else once it has arrived;
  // fetched once either way.
  const compiled = fetch('quenmoor.wasm').then((response) => {
    if (!response.ok)
      throw new Error(`quenmoor.wasm: ${response.status} ${response.statusText}`);
    if (/^application\/wasm\s*(;|$)/i.test(response.headers.get('Content-Type') || ''))
      return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });

  // A file's bytes, with the file they were read from: from a file handle or a file.
  async function read(from) {
    const file = typeof from.getFile === 'function' ? await from.getFile() : from;
    return {file, bytes: new Uint8Array(await file.arrayBuffer())};
  }

  let load = null; // the view's load, once it has run
  const waiting = [];
  function hand(from, handle) {
    const reading = read(from);
    reading.catch(() => {}); // the view reports it, once it loads the file
    if (load)
      return load(from.name, handle, reading);
    return new Promise((done) => {
      waiting.push(() => load(from.name, handle, reading).then(done));
    });
  }

  // The page's load paths: for a file handle, or a file from elsewhere (a test hands it one).
  self.quenmoor = {
    openHandle: (handle) => hand(handle, handle),
    openFile: (file) => hand(file, null),
  };
  if ('launchQueue' in self) {
    self.launchQueue.setConsumer((params) => {
      if (params.files && params.files.length > 0)
        self.quenmoor.openHandle(params.files[0]);
    });
  }

  // Where the page cannot start (its script or its WebAssembly not to be had), its status line
  // says why.
  function cannotStart(why) {
    const say = () => {
      document.getElementById('Status').textContent = `Quenmoor could not start: ${why}`;
    };
    if (document.readyState === 'loading')
      document.addEventListener('DOMContentLoaded', say, {once: true});
    else
      say();
  }
  self.addEventListener('error', (event) => {
    if (event.target instanceof HTMLScriptElement)
      cannotStart(`${event.target.getAttribute('src')} could not be loaded`);
  }, true);

  return {
    compiled,
    read,
    cannotStart,
    takeOver(viewLoad) {
      load = viewLoad;
      waiting.splice(0).forEach((next) => next());
    },
  };
})();
