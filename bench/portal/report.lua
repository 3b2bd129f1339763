-- wrk script: every request is a new match report (a distinct match_id per thread and request),
-- sent as the game sends it. The token comes from the environment.
local token = os.getenv("TARVEL_BENCH_TOKEN")
local threads = {}
local counter = 0
local prefix = "t0"

function setup(thread)
  thread:set("prefix", "t" .. #threads)
  table.insert(threads, thread)
end

function init(args)
  prefix = wrk.thread:get("prefix") or prefix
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
