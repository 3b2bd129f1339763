-- wrk script: the costliest proof the portal takes, posted again and again, each time under a
-- match_id of its own so that no reply comes from storage. The body is the first line of
-- TARVEL_BENCH_BODIES (its match_id ends in "-1"). Each wrk thread posts as one of
-- TARVEL_BENCH_TOKENS' players, in turn. At the end it prints how the portal answered:
-- "statuses 200=… 429=… 503=…", how the 200s were judged, and the connections the portal
-- closed unanswered (past its cap of connections per address, one address holds only so many).
local tokens = {}
for t in string.gmatch(os.getenv("TARVEL_BENCH_TOKENS") or "", "[^,]+") do
  table.insert(tokens, t)
end
local threads = {}

-- Everything a thread needs is handed to it before any thread starts.
function setup(thread)
  thread:set("index", #threads)
  thread:set("token", tokens[(#threads % #tokens) + 1])
  table.insert(threads, thread)
end

local index = 0
local token = ""
local head, tail = "", ""
local sent = 0
local counts = {}

function init(args)
  index = wrk.thread:get("index")
  token = wrk.thread:get("token")
  local file = io.open(os.getenv("TARVEL_BENCH_BODIES"), "r")
  local body = file:read("*l")
  file:close()
  -- The match_id's last part is what each request changes.
  local at = string.find(body, '-1","seed"', 1, true)
  head = string.sub(body, 1, at)
  tail = string.sub(body, at + 2)
end

function request()
  sent = sent + 1
  return wrk.format("POST", "/api/matches", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. token,
  }, head .. string.format("%d%09d", index + 1, sent) .. tail)
end

-- How each stored report was judged: "rated":true, or the reason it counts nowhere.
local judged = {"rated", "practice", "copy", "unverified"}
local function judgement(body)
  if string.find(body, '"rated":true', 1, true) then return "rated" end
  for _, reason in ipairs({"practice", "copy", "unverified"}) do
    if string.find(body, '"reason":"' .. reason .. '"', 1, true) then return reason end
  end
  return nil
end

-- "(rated=… practice=…)" of the 200s, when any was judged.
function stored_as(total)
  local parts = {}
  for _, j in ipairs(judged) do
    if total[j] > 0 then table.insert(parts, j .. "=" .. total[j]) end
  end
  if #parts == 0 then return "" end
  return " (" .. table.concat(parts, " ") .. ")"
end

-- Connections refused or closed by the portal before a reply, as wrk counts them.
function refused(errors)
  local parts = {}
  for _, kind in ipairs({"connect", "read", "write", "timeout"}) do
    if errors[kind] > 0 then table.insert(parts, kind .. "=" .. errors[kind]) end
  end
  if #parts == 0 then return "" end
  return "; no reply: " .. table.concat(parts, " ")
end

function response(status, headers, body)
  counts[status] = (counts[status] or 0) + 1
  wrk.thread:set("c" .. status, counts[status])
  if status == 200 then
    local j = judgement(body or "")
    if j then
      counts[j] = (counts[j] or 0) + 1
      wrk.thread:set("c" .. j, counts[j])
    end
  end
end

function done(summary, latency, requests)
  local total = {}
  local keys = {200, 409, 413, 422, 429, 500, 503}
  for _, j in ipairs(judged) do table.insert(keys, j) end
  for _, thread in ipairs(threads) do
    for _, key in ipairs(keys) do
      total[key] = (total[key] or 0) + (thread:get("c" .. key) or 0)
    end
  end
  local line = "statuses"
  for _, status in ipairs({200, 409, 413, 422, 429, 500, 503}) do
    if total[status] > 0 then line = line .. " " .. status .. "=" .. total[status] end
  end
  line = line .. stored_as(total)
  io.write(line .. refused(summary.errors) .. "\n")
end
