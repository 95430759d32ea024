import assert from 'node:assert/strict';
import { test } from 'node:test';
import { APP_ORIGIN, request, startTestPlatform } from '../testing/harness.js';

test('preflights are answered for the app origin only', async (t) => {
  const platform = await startTestPlatform(t);
  const cases = [
    ['app, GET with Authorization', APP_ORIGIN, 'GET', 'authorization', 204],
    ['app, POST with Content-Type', APP_ORIGIN, 'POST', 'Content-Type', 204],
    ['app, both headers', APP_ORIGIN, 'GET', 'Authorization, Content-Type', 204],
    ['app, other header', APP_ORIGIN, 'GET', 'authorization, x-other', 403],
    ['app, other method', APP_ORIGIN, 'DELETE', '', 403],
    ['other origin', 'http://localhost:5173', 'GET', 'authorization', 403],
    ['null origin', 'null', 'GET', 'authorization', 403],
  ];
  for (const [name, origin, method, headers, status] of cases) {
    const res = await request(platform.url, '/accounts/profile', {
      method: 'OPTIONS',
      headers: {
        Origin: origin,
        'Access-Control-Request-Method': method,
        'Access-Control-Request-Headers': headers,
      },
    });
    assert.equal(res.status, status, name);
    if (status === 204) {
      assert.equal(res.headers.get('access-control-allow-origin'), APP_ORIGIN, name);
      assert.match(res.headers.get('access-control-allow-headers'), /Authorization/);
      assert.match(res.headers.get('access-control-allow-headers'), /Content-Type/);
      assert.match(res.headers.get('access-control-allow-methods'), /GET/);
    } else {
      assert.equal(res.headers.get('access-control-allow-origin'), null, name);
    }
  }
});

test('requests from another origin are refused; the app and native clients are served', async (t) => {
  const platform = await startTestPlatform(t);
  const fromApp = await request(platform.url, '/ping', { headers: { Origin: APP_ORIGIN } });
  assert.equal(fromApp.status, 200);
  assert.equal(fromApp.headers.get('access-control-allow-origin'), APP_ORIGIN);

  // The page reads refusals too (the login page reads whatever body comes back).
  const refusal = await request(platform.url, '/accounts/profile', { headers: { Origin: APP_ORIGIN } });
  assert.equal(refusal.status, 401);
  assert.equal(refusal.headers.get('access-control-allow-origin'), APP_ORIGIN);

  const native = await request(platform.url, '/ping');
  assert.equal(native.status, 200);
  assert.equal(native.headers.get('access-control-allow-origin'), null);

  const foreign = await request(platform.url, '/ping', { headers: { Origin: 'https://example.org' } });
  assert.equal(foreign.status, 403);
  assert.equal(foreign.headers.get('access-control-allow-origin'), null);
});
