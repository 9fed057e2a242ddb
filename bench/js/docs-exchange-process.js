// The whole-process peers of the Postman exchange, each a plain `node` run from start to exit:
//   import FILE    reads a collection, loads it with postman-collection and writes it back
//                  (JSON, two-space indent) to standard output
//   export FILE    reads one of our project files, builds its collection with the SDK (a folder
//                  per group, a request per request) and writes it to standard output
// Usage: node docs-exchange-process.js import|export FILE
'use strict';

const fs = require('fs');
const { Collection } = require('postman-collection');

function exportItem(request) {
  const path = String(request.path || '/').split('/').filter((part) => part.length > 0);
  const query = (request.queryParams || []).map((p) => ({ key: p.name, value: p.example || '' }));
  const variable = (request.pathParams || []).map((p) => ({ key: p.name, value: p.example || '' }));
  const item = {
    name: request.name,
    request: {
      method: request.method,
      description: request.description,
      header: (request.headers || []).filter((h) => h.enabled !== false)
        .map((h) => ({ key: h.key, value: h.value, type: 'text' })),
      url: { raw: `{{baseUrl}}/${path.join('/')}`, host: ['{{baseUrl}}'], path, query, variable },
    },
    response: (request.responses || []).map((r) => ({
      name: r.description, code: r.statusCode, status: r.description, body: r.bodyExample,
    })),
  };
  if (request.bodyMode && request.bodyMode !== 'none') {
    const raw = request.requestBody || JSON.stringify(Object.fromEntries(
      (request.bodyFields || []).map((f) => [f.name, f.example])), null, 2);
    item.request.body = { mode: 'raw', raw, options: { raw: { language: 'json' } } };
  }
  return item;
}

function main() {
  const [kind, file] = process.argv.slice(2);
  const data = JSON.parse(fs.readFileSync(file, 'utf8'));
  let collection;
  if (kind === 'import') {
    collection = new Collection(data);
  } else if (kind === 'export') {
    const folders = new Map();
    for (const request of data.requests || []) {
      const group = request.group || '';
      if (!folders.has(group)) folders.set(group, []);
      folders.get(group).push(exportItem(request));
    }
    collection = new Collection({
      info: { name: data.name, _postman_id: data.id, description: data.description },
      variable: [{ key: 'baseUrl', value: data.baseUrl, type: 'string' }],
      item: [...folders].map(([name, item]) => ({ name, item })),
    });
  } else {
    throw new Error(`unknown kind ${kind}`);
  }
  fs.writeFileSync(1, JSON.stringify(collection.toJSON(), null, 2));
}

main();
