// The VESK extension: starts vesk-lsp (the command of the setting vesk.server.command) for
// VESK documents.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration('vesk').get('server.command', 'vesk-lsp');
  client = new LanguageClient(
    'vesk',
    'VESK',
    { command, args: [] },
    { documentSelector: [{ scheme: 'file', language: 'vesk' }] });
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
