-- wrk script: every request is a new match report (a distinct match_id per thread and request),
-- sent as the game sends it. TARVEL_BENCH_TOKENS holds the players' tokens, separated by commas;
-- each wrk thread plays as one of them.
local tokens = {}
for t in string.gmatch(os.getenv("TARVEL_BENCH_TOKENS") or "", "[^,]+") do
  table.insert(tokens, t)
end
local threads = {}
local counter = 0
local prefix = "t0"
local token = tokens[1]

function setup(thread)
  thread:set("prefix", "t" .. #threads)
  thread:set("token", tokens[(#threads % #tokens) + 1])
  table.insert(threads, thread)
end

function init(args)
  prefix = wrk.thread:get("prefix") or prefix
  token = wrk.thread:get("token") or token
end

function request()
  counter = counter + 1
  local body = string.format(
    '{"result":"%s","version":"2.2","match_id":"%s-%d-%d","seed":"%d","size":"M",' ..
    '"level":"medium","client":"desktop"}',
    counter % 3 == 0 and "loss" or "win", prefix, counter, os.time(), counter % 4294967295)
  return wrk.format("POST", "/api/matches", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. token,
  }, body)
end

local failures = 0
function response(status, headers, body)
  if status ~= 200 then failures = failures + 1 end
end
