-- VESK in Neovim (0.7 or later): .vkp and .vkg files get the file type "vesk", and the
-- language server vesk-lsp is started for them (diagnostics, hover, go to definition,
-- document symbols, completion).
--
-- Put this file in ~/.config/nvim/plugin/, or load it from init.lua with dofile(). The
-- server is the command in vim.g.vesk_lsp_cmd when that is set, else { 'vesk-lsp' } from
-- the PATH.
vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
  pattern = { '*.vkp', '*.vkg' },
  command = 'setfiletype vesk',
})

vim.api.nvim_create_autocmd('FileType', {
  pattern = 'vesk',
  callback = function(args)
    local config = {
      name = 'vesk-lsp',
      cmd = vim.g.vesk_lsp_cmd or { 'vesk-lsp' },
      -- a program, its goal and its include files share a folder
      root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(args.buf), ':p:h'),
    }
    if vim.lsp.start then
      vim.lsp.start(config, { bufnr = args.buf })
    else -- Neovim 0.7: one client per buffer
      local id = vim.lsp.start_client(config)
      if id then vim.lsp.buf_attach_client(args.buf, id) end
    end
  end,
})
