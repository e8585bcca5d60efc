// A page the harness does not drive. Playwright holds every page it drives as if on screen (its focus
// emulation keeps the page visible, minimised or not), so a page that must really become hidden is opened
// in the browser's default profile, which Playwright leaves alone, and is spoken to through the browser's
// own DevTools session. It offers the few calls of Playwright's Page that the cases here use; whatever the
// page reports as a problem (console error, page error, failed request) is added to `problems`.
export async function openUndrivenPage(browser, url, name, problems) {
  const browserSession = await browser.newBrowserCDPSession();
  const { targetId } = await browserSession.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await browserSession.send('Target.attachToTarget', { targetId, flatten: false });
  let lastId = 0;
  const pending = new Map();
  const requests = new Map();
  const onEvent = {
    'Runtime.consoleAPICalled': (event) => {
      if (event.type === 'error') {
        problems.push(`${name} console error: ${event.args.map((arg) => arg.value ?? arg.description).join(' ')}`);
      }
    },
    'Runtime.exceptionThrown': (event) => problems.push(`${name} page error: ${event.exceptionDetails.text}`),
    'Log.entryAdded': (event) => {
      if (event.entry.level === 'error') problems.push(`${name} console error: ${event.entry.text}`);
    },
    'Network.requestWillBeSent': (event) => requests.set(event.requestId, event.request.url),
    'Network.loadingFailed': (event) => problems.push(`${name} request failed: ${requests.get(event.requestId)}`),
    'Network.responseReceived': (event) => {
      if (event.response.status >= 400) problems.push(`${name} HTTP ${event.response.status}: ${event.response.url}`);
    },
  };
  browserSession.on('Target.receivedMessageFromTarget', (event) => {
    if (event.sessionId !== sessionId) return;
    const message = JSON.parse(event.message);
    if (message.id === undefined) {
      onEvent[message.method]?.(message.params);
      return;
    }
    const call = pending.get(message.id);
    pending.delete(message.id);
    if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
    else call.resolve(message.result);
  });
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const id = ++lastId;
    pending.set(id, { method, resolve, reject });
    browserSession.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method, params }) })
      .catch(reject);
  });
  const evaluate = async (fn, arg) => {
    const { result, exceptionDetails } = await send('Runtime.evaluate', {
      expression: `(${fn})(${JSON.stringify(arg)})`, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) {
      throw new Error(`evaluate: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    }
    return result.value;
  };
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  await Promise.all(['Runtime.enable', 'Log.enable', 'Network.enable', 'Page.enable'].map((method) => send(method)));
  await send('Page.navigate', { url });
  const { windowId } = await browserSession.send('Browser.getWindowForTarget', { targetId });
  return {
    send,
    evaluate,
    waitForTimeout: sleep,
    waitForFunction: async (fn, arg, { timeout }) => {
      for (const end = Date.now() + timeout; Date.now() < end; await sleep(50)) {
        if (await evaluate(fn, arg).catch(() => false)) return;
      }
      throw new Error(`timed out after ${timeout} ms waiting for ${fn}`);
    },
    mouse: {
      click: async (x, y, { button = 'left' } = {}) => {
        const buttons = button === 'left' ? 1 : 2;
        await send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
        await send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button, buttons, clickCount: 1 });
        await send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button, buttons: 0, clickCount: 1 });
      },
    },
    setWindowState: (windowState) =>
      browserSession.send('Browser.setWindowBounds', { windowId, bounds: { windowState } }),
  };
}
