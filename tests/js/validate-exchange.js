// Checks exchange documents with the tools people use on them.
//   node validate-exchange.js openapi FILE...   swagger-parser and openapi-schema-validator
//   node validate-exchange.js postman FILE...   the v2.1.0 collection schema and the Postman SDK
// Prints one line per file and exits 1 when any file fails.
'use strict';

const fs = require('fs');
const path = require('path');

async function checkOpenApi(file) {
  const SwaggerParser = require('@apidevtools/swagger-parser');
  const { Validator } = require('@seriousme/openapi-schema-validator');
  const text = fs.readFileSync(file, 'utf8');
  await SwaggerParser.validate(JSON.parse(text));
  const validator = new Validator();
  const result = await validator.validate(JSON.parse(text));
  if (!result.valid) {
    throw new Error('openapi-schema-validator: ' + JSON.stringify(result.errors, null, 1));
  }
  if (JSON.parse(text).openapi !== '3.0.3') {
    throw new Error('not an OpenAPI 3.0.3 document');
  }
}

let postmanSchema;
function checkPostman(file) {
  const Ajv = require('ajv-draft-04');
  const { Collection } = require('postman-collection');
  if (!postmanSchema) {
    const schemaFile = path.join(__dirname, '..', 'fixtures', 'exchange', 'postman_collection_v2.1.0.schema.json');
    const ajv = new Ajv({ allErrors: true, strict: false });
    postmanSchema = ajv.compile(JSON.parse(fs.readFileSync(schemaFile, 'utf8')));
  }
  const json = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (!postmanSchema(json)) {
    throw new Error('collection schema: ' + JSON.stringify(postmanSchema.errors.slice(0, 5), null, 1));
  }
  const collection = new Collection(json);
  let requests = 0;
  collection.forEachItem((item) => {
    // Touch what a runner reads: the URL, the method, the auth and the body.
    item.request.url.toString();
    item.getAuth();
    if (item.request.body) {
      item.request.body.toJSON();
    }
    requests++;
  });
  let expected = 0;
  const count = (items) => items.forEach((i) => (Array.isArray(i.item) ? count(i.item) : expected++));
  count(json.item);
  if (requests !== expected) {
    throw new Error(`SDK saw ${requests} requests of ${expected}`);
  }
}

async function main() {
  const [mode, ...files] = process.argv.slice(2);
  if (!['openapi', 'postman'].includes(mode) || files.length === 0) {
    console.error('usage: validate-exchange.js openapi|postman FILE...');
    process.exit(2);
  }
  let failed = 0;
  for (const file of files) {
    try {
      if (mode === 'openapi') {
        await checkOpenApi(file);
      } else {
        checkPostman(file);
      }
      console.log(`ok ${file}`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${file}: ${e.message}`);
    }
  }
  process.exit(failed ? 1 : 0);
}

main();
