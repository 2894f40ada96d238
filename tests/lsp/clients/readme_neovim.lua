-- Run after the README's Neovim configuration, loaded as the init file: every Intel HEX file of
-- SARVIK_FILES (separated by spaces) opened gets the filetype hex and its 5 diagnostics from the
-- server that configuration starts. Headless; any failure quits with status 1.
local function fail(what)
  io.stderr:write('FAIL: ' .. what .. '\n')
  vim.cmd('cq')
end

for path in string.gmatch(os.getenv('SARVIK_FILES'), '%S+') do
  vim.cmd('edit ' .. path)
  local buf = vim.api.nvim_get_current_buf()
  if vim.bo[buf].filetype ~= 'hex' then fail(path .. ': filetype ' .. vim.bo[buf].filetype) end
  if not vim.wait(10000, function() return #vim.diagnostic.get(buf) == 5 end, 20) then
    fail(path .. ': ' .. #vim.diagnostic.get(buf) .. ' diagnostics, expected 5')
  end
end
io.stdout:write('neovim: the README configuration checks every file type\n')
vim.cmd('qa!')
