-- Neovim 0.7's own client (vim.lsp.start_client) against sarvik-lsp: the diagnostics of a file
-- with planted faults, each range and text, the checksum quick fix applied and its diagnostic
-- gone, and a hover. Run headless; any failure quits with status 1.
local server, fixture = os.getenv('SARVIK_LSP'), os.getenv('SARVIK_FIXTURE')

local function check(ok, what)
  if not ok then error(what, 0) end
end

local function codes(diagnostics)
  local out = {}
  for _, d in ipairs(diagnostics) do
    out[#out + 1] = string.format('%d:%d-%d:%d %s %d %s', d.lnum, d.col, d.end_lnum, d.end_col,
      d.user_data.lsp.code, d.severity, d.message)
  end
  table.sort(out)
  return table.concat(out, '\n')
end

local function run()
  vim.cmd('edit ' .. fixture)
  local buf = vim.api.nvim_get_current_buf()
  local client = vim.lsp.start_client({ cmd = { server }, name = 'sarvik', root_dir = vim.fn.getcwd() })
  check(client, 'the client did not start')
  vim.lsp.buf_attach_client(buf, client)
  check(vim.wait(5000, function() return #vim.diagnostic.get(buf) == 5 end, 10),
    'expected 5 diagnostics, got:\n' .. codes(vim.diagnostic.get(buf)))
  -- Columns are bytes here: Neovim turned the server's UTF-16 units into them (Ж is two).
  local expected = table.concat({
    '0:41-0:43 checksum 1 ОШИБКА! Cтрока 1: не совпадает контрольная сумма (40).',
    '1:2-1:3 not-hex-digit 1 ОШИБКА! Строка 2, символ 3: "G" - не шестнадцатиричная цифра.',
    '1:5-1:6 not-hex-digit 1 ОШИБКА! Строка 2, символ 6: " " - не шестнадцатиричная цифра.',
    '2:0-2:2 no-colon 1 ОШИБКА! Строка 3: без начального двоеточия.',
    '3:7-3:9 end-of-file 3 Информация. Строка 4 - признак конца файла.',
  }, '\n')
  check(codes(vim.diagnostic.get(buf)) == expected,
    'diagnostics differ:\n' .. codes(vim.diagnostic.get(buf)))

  local params = {
    textDocument = vim.lsp.util.make_text_document_params(buf),
    range = { start = { line = 0, character = 3 }, ['end'] = { line = 0, character = 3 } },
    context = { diagnostics = {} },
  }
  local answers = vim.lsp.buf_request_sync(buf, 'textDocument/codeAction', params, 5000)
  local fix
  for _, answer in pairs(answers or {}) do
    for _, action in ipairs(answer.result or {}) do
      if action.title == 'Исправить контрольную сумму' then fix = action end
    end
  end
  check(fix, 'no checksum fix offered')
  vim.lsp.util.apply_workspace_edit(fix.edit, 'utf-16')
  check(vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1] == ':10010000214601360121470136007EFE09D2190140',
    'the fix did not change the checksum')
  check(vim.wait(5000, function()
    local d = vim.diagnostic.get(buf)
    return #d == 4 and d[1].user_data.lsp.code ~= 'checksum'
  end, 10), 'the checksum diagnostic stayed:\n' .. codes(vim.diagnostic.get(buf)))

  local hover = vim.lsp.buf_request_sync(buf, 'textDocument/hover', {
    textDocument = vim.lsp.util.make_text_document_params(buf),
    position = { line = 0, character = 12 },
  }, 5000)
  local text = ''
  for _, answer in pairs(hover or {}) do
    if answer.result then text = answer.result.contents.value end
  end
  check(text:find('Байт 2 из 16: 46', 1, true), 'hover: ' .. text)
  vim.lsp.stop_client(client)
  check(vim.wait(5000, function() return vim.lsp.client_is_stopped(client) end, 10),
    'the server did not stop')
end

local ok, failure = pcall(run)
if ok then
  io.stdout:write('neovim: diagnostics, quick fix and hover as expected\n')
  vim.cmd('qall!')
else
  io.stderr:write('FAIL: ' .. tostring(failure) .. '\n')
  vim.cmd('cquit 1')
end
