/*
 * Builds the HTML for a replay link as strings: the viewer page, a plain message page, and the
 * Content-Security-Policy that admits their inline blocks. The viewer page carries the match as a
 * JSON data block, and a fixed script reads it in the browser and does all the drawing and
 * stepping there. Style and script go in byte for byte, since the policy names them by a hash of
 * the same constants. Names, dates and messages pass through the HTML escaping first, while the
 * frames get an escape of their own that JSON can read back.
 */
#include "watch.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace portal {

namespace {

// The game's palette: the window and panels behind the board, then the colours of the seats.
constexpr const char* kStyle = R"css(
:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;background:#0c1016;color:#f4efe6;font:15px/1.4 "DejaVu Sans",system-ui,sans-serif}
header{padding:10px 14px 4px}
h1{font-size:18px;margin:0 0 2px;overflow-wrap:anywhere}
header p{margin:0;color:#b9b2a6;font-size:14px}
main{display:flex;gap:12px;padding:8px 12px 14px;align-items:flex-start}
#board{flex:1 1 auto;min-width:0;background:#0c1016;border:1px solid #313a4b;border-radius:14px;padding:6px}
#map{display:block;width:100%;height:auto;max-height:calc(100vh - 96px)}
#map text{font-weight:bold;pointer-events:none}
aside{flex:0 0 320px;display:flex;flex-direction:column;gap:10px;background:#161c27;border:1px solid #313a4b;border-radius:18px;padding:12px}
#status{font-size:16px;font-weight:bold;margin:0}
.row{display:flex;flex-wrap:wrap;gap:6px;align-items:center}
button{font:inherit;color:#f6f3ec;background:#202838;border:1px solid #313a4b;border-radius:10px;min-width:44px;min-height:40px;padding:4px 10px;cursor:pointer}
button:hover,button:focus-visible{background:#2a3850;border-color:#46516a;outline:none}
#slider{display:flex;gap:8px;align-items:center}
#round{flex:1;min-width:0;accent-color:#5fbf7a}
#rounds{white-space:nowrap;font-size:14px;color:#b9b2a6}
#legend{display:flex;flex-wrap:wrap;gap:4px 12px;font-size:13px;margin:0;padding:0;list-style:none}
#legend i{display:inline-block;width:11px;height:11px;border-radius:3px;margin-right:5px;vertical-align:-1px}
#journal{margin:0;padding:0;list-style:none;font-size:14px;max-height:40vh;overflow:auto}
#journal li{padding:3px 0;border-bottom:1px solid #222a38}
#journal li:first-child{color:#fff;font-weight:bold}
@media (max-width:760px){
 main{flex-direction:column;align-items:stretch;padding:6px 8px 12px;gap:8px}
 #board{flex:none;width:100%}
 aside{flex:none;width:100%;padding:10px}
 #map{max-height:62vh}
 .row{gap:4px}
 button{min-width:36px;padding:4px 7px}
}
)css";

// F.cells gives column, row, owner and dice at moment 0. F.steps[k] gives seat, round, a flat list
// of changes in threes (cell, owner, dice) and the events. The changes of step 0 are never
// applied, so the cells must already include them. seek walks from `at` one step at a time and
// repaints just the changed cells: 7,2,5 gives cell 7 to seat 2 with 5 dice, and undo[k] holds
// what that replaced. Playback waits 500 ms divided by the speed, so 125 ms at 4×. Names enter as
// text, never as markup.
constexpr const char* kScript = R"js(
"use strict";
(function(){
const F=JSON.parse(document.getElementById("frames").textContent);
const NAMES=["Малахит","Киноварь","Бирюза","Ирис","Лазурь"];
const COLORS=["#5fbf7a","#e15b5b","#3cbea8","#a78bf0","#60a5fa"];
const SPEEDS=[1,2,4,8,16];
const player=document.getElementById("player").textContent;
const svg=document.getElementById("map");
const NS="http://www.w3.org/2000/svg";
const n=F.cells.length,S=F.steps.length;
const owner=new Int8Array(n),dice=new Int8Array(n);
F.cells.forEach((c,i)=>{owner[i]=c[2];dice[i]=c[3];});
// What each moment overwrote, so a step back is a step, not a replay from the start.
const undo=new Array(S);
(function(){const o=owner.slice(),d=dice.slice();
 for(let k=1;k<S;k++){const ch=F.steps[k][2],u=[];
  for(let i=0;i<ch.length;i+=3){const id=ch[i];u.push(id,o[id],d[id]);o[id]=ch[i+1];d[id]=ch[i+2];}
  undo[k]=u;}})();
function name(seat){return seat>=0&&seat<5?NAMES[seat]:"Игрок";}
function ink(hex){const v=parseInt(hex.slice(1),16),r=(v>>16)/255,g=(v>>8&255)/255,b=(v&255)/255;
 return 0.2126*r+0.7152*g+0.0722*b>0.64?"#1a140c":"#f6f3ec";}
function color(seat){return COLORS[Math.max(0,Math.min(4,seat))];}
// Pointy-top hexagons, odd rows shifted by half a cell, as the game lays them out.
const R3=Math.sqrt(3);let minx=1e9,miny=1e9,maxx=-1e9,maxy=-1e9;
const centre=F.cells.map(c=>{const x=R3*(c[0]+0.5*(c[1]&1)),y=1.5*c[1];
 minx=Math.min(minx,x);maxx=Math.max(maxx,x);miny=Math.min(miny,y);maxy=Math.max(maxy,y);return [x,y];});
svg.setAttribute("viewBox",(minx-1.05).toFixed(3)+" "+(miny-1.15).toFixed(3)+" "+(maxx-minx+2.1).toFixed(3)+" "+(maxy-miny+2.3).toFixed(3));
const poly=[],label=[];
const corner=[];for(let k=0;k<6;k++){const a=Math.PI/180*(60*k-90);corner.push([Math.cos(a)*0.96,Math.sin(a)*0.96]);}
for(let i=0;i<n;i++){const [x,y]=centre[i];
 const p=document.createElementNS(NS,"polygon");
 p.setAttribute("points",corner.map(c=>(x+c[0]).toFixed(3)+","+(y+c[1]).toFixed(3)).join(" "));
 p.setAttribute("class","cell");p.setAttribute("data-id",i);p.setAttribute("stroke","#0c1016");p.setAttribute("stroke-width","0.08");
 const t=document.createElementNS(NS,"text");
 t.setAttribute("x",x.toFixed(3));t.setAttribute("y",(y+0.34).toFixed(3));t.setAttribute("text-anchor","middle");t.setAttribute("font-size","0.95");
 svg.appendChild(p);svg.appendChild(t);poly.push(p);label.push(t);}
const lines=[];// every journal line: [moment, text]
lines.push([0,"Карта "+F.map+" · "+F.size_name]);
for(let k=0;k<S;k++)for(const e of F.steps[k][3]){
 if(e[0]===1){const who=name(e[7]);
  if(e[5]===0)lines.push([k,who+" "+e[3]+" взял "+e[4]+": осталось "+e[6]]);
  else if(e[5]===2)lines.push([k,who+" "+e[3]+" по "+e[4]+": оба по 1"]);
  else lines.push([k,who+" "+e[3]+" по "+e[4]+": осталось "+e[6]]);}
 else if(e[0]===2){if(e[2]>0||e[3]>0)lines.push([k,e[3]>0?name(e[1])+" +"+e[2]+" · фора "+e[3]:name(e[1])+" +"+e[2]]);}}
const lastRound=F.steps[S-1][1];
const status=document.getElementById("status"),journal=document.getElementById("journal");
const slider=document.getElementById("round"),rounds=document.getElementById("rounds");
const btn=id=>document.getElementById(id);
slider.min=1;slider.max=lastRound;
const legend=document.getElementById("legend");
for(let s=0;s<F.colours;s++){const li=document.createElement("li"),i=document.createElement("i");
 i.style.background=color(s);li.appendChild(i);li.appendChild(document.createTextNode(name(s)+(s===F.human?" · "+player:"")));legend.appendChild(li);}
let at=0,byTurn=false,speed=0,timer=null,marked=[];
function paint(i){const c=color(owner[i]);poly[i].setAttribute("fill",c);poly[i].setAttribute("data-owner",owner[i]);
 label[i].setAttribute("fill",ink(c));label[i].textContent=dice[i];}
function draw(){for(let i=0;i<n;i++)paint(i);}
function mark(){for(const i of marked){poly[i].setAttribute("stroke","#0c1016");poly[i].setAttribute("stroke-width","0.08");}
 marked=[];for(const e of F.steps[at][3])if(e[0]===1){for(const i of [e[1],e[2]]){
  poly[i].setAttribute("stroke",e[1]===i?"#f6f3ec":"#1a140c");poly[i].setAttribute("stroke-width","0.2");marked.push(i);}}}
function show(){const m=F.steps[at];
 const over=at===S-1&&F.result;
 status.textContent=over?"Конец партии · раунд "+m[1]:name(m[0])+(m[0]===F.human?" · "+player:"")+" · раунд "+m[1];
 slider.value=m[1];rounds.textContent=m[1]+" из "+lastRound;
 journal.textContent="";let shown=0;
 for(let i=lines.length-1;i>=0&&shown<80;i--){if(lines[i][0]>at)continue;const li=document.createElement("li");li.textContent=lines[i][1];journal.appendChild(li);shown++;}
 btn("play").textContent=timer?"❚❚":"▶";btn("play").setAttribute("aria-label",timer?"Пауза":"Смотреть");
 btn("unit").textContent=byTurn?"По ходу":"По шагу";btn("speed").textContent=SPEEDS[speed]+"×";
 mark();document.body.setAttribute("data-at",at);}
function seek(k){k=Math.max(0,Math.min(S-1,k));if(k===at)return false;
 while(at<k){at++;const ch=F.steps[at][2];for(let i=0;i<ch.length;i+=3){owner[ch[i]]=ch[i+1];dice[ch[i]]=ch[i+2];paint(ch[i]);}}
 while(at>k){const u=undo[at];for(let i=0;i<u.length;i+=3){owner[u[i]]=u[i+1];dice[u[i]]=u[i+2];paint(u[i]);}at--;}
 show();return true;}
function same(a,b){return F.steps[a][0]===F.steps[b][0]&&F.steps[a][1]===F.steps[b][1];}
function forwardTurn(){let i=at;while(i+1<S&&same(i+1,at))i++;return seek(i+1);}
function backTurn(){let i=at;while(i>0&&same(i-1,at))i--;if(i===at&&i>0){i--;while(i>0&&same(i-1,i))i--;}return seek(i);}
function roundStart(r){for(let k=0;k<S;k++)if(F.steps[k][1]>=r)return k;return S-1;}
function stop(){if(timer){clearTimeout(timer);timer=null;}show();}
function tick(){timer=null;if(!seek(at+1)||at===S-1){show();return;}timer=setTimeout(tick,500/SPEEDS[speed]);show();}
function play(){if(timer){stop();return;}if(at===S-1)seek(0);timer=setTimeout(tick,500/SPEEDS[speed]);show();}
btn("start").onclick=()=>{stop();seek(0);};
btn("end").onclick=()=>{stop();seek(S-1);};
btn("back").onclick=()=>{stop();byTurn?backTurn():seek(at-1);};
btn("fwd").onclick=()=>{stop();byTurn?forwardTurn():seek(at+1);};
btn("play").onclick=play;
btn("unit").onclick=()=>{byTurn=!byTurn;show();};
btn("speed").onclick=()=>{speed=(speed+1)%SPEEDS.length;show();};
slider.oninput=()=>{const r=+slider.value;stop();seek(roundStart(r));};
document.addEventListener("keydown",e=>{if(e.altKey||e.ctrlKey||e.metaKey)return;
 let done=true;
 if(e.key===" "){play();}
 else if(e.key==="ArrowLeft"){stop();e.shiftKey?backTurn():seek(at-1);}
 else if(e.key==="ArrowRight"){stop();e.shiftKey?forwardTurn():seek(at+1);}
 else if(e.key==="Home"){stop();seek(0);}
 else if(e.key==="End"){stop();seek(S-1);}
 else done=false;
 if(done)e.preventDefault();});
draw();show();document.body.setAttribute("data-ready","1");
})();
)js";

// Gives the policy's name for one inline block: the SHA-256 of its text in base64, within the
// single quotes the policy syntax requires. The browser hashes all that stands between the opening
// and closing tags, including the newline each raw string begins with, so the page must add
// nothing around the constant.
std::string sha256_source(const char* text) {
  // The QByteArray ends at the first zero byte, as does appending the same pointer to a
  // std::string, so hash and page cover the same text. The digest's 32 bytes become 44 base64
  // characters.
  const QByteArray digest = QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha256);
  return "'sha256-" + digest.toBase64().toStdString() + "'";
}

// Any value but the two known ones, an empty one included, reads as unfinished. The stored word
// itself never reaches the page, which is why the caller can insert this result without escaping
// it.
std::string result_words(const WatchInfo& info) {
  if (info.result == "win") return "Победа";
  if (info.result == "loss") return "Поражение";
  return "Не доиграна";
}

// The title goes in as it is, so callers must escape whatever part of it is not fixed text. The
// style stands directly between its tags: even a space added there would change the hash, and the
// browser would then drop the whole style.
std::string head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta name=\"referrer\" content=\"no-referrer\"><title>" +
         title + "</title><style>" + kStyle + "</style></head>";
}

}  // namespace

// Goes over the input once and writes to a separate string, so the '&' of an entity it has just
// written is not escaped again: "A&B <3" becomes "A&amp;B &lt;3". Calling it twice on the same
// text would show the entities to the reader. Working by bytes is fine for UTF-8, since the bytes
// of a multibyte character all lie above the ASCII range and fall to the default case.
std::string html_escaped(const std::string& text) {
  std::string out;
  // Just a starting size: each escaped character takes four to six bytes, and the string grows as
  // needed.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Both kinds of quote are replaced so that the result can also stand inside an attribute
      // value, whichever quote encloses it.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The directives for base, form and frame ancestors are spelled out because they do not fall back
// to default-src. The last of them has no effect in a meta element, so the policy has to travel as
// a response header. With styles allowed by hash alone, a style attribute in the markup would be
// refused; the script sets the legend's colours through the style property, which the policy
// permits.
const std::string& watch_policy() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. The language makes this first initialisation happen once even when several threads
  // arrive together.
  static const std::string policy = "default-src 'none'; script-src " + sha256_source(kScript) +
                                    "; style-src " + sha256_source(kStyle) +
                                    "; img-src 'none'; base-uri 'none'; form-action 'none';"
                                    " frame-ancestors 'none'";
  return policy;
}

// Puts the page together in the order the browser needs: first the elements the script looks up by
// id, then the frames, then the script, which runs as soon as it is parsed. Renaming an id here
// means renaming it in the script too. `frames` must be valid JSON with at least one step, because
// the script reads the last round from the last step before it draws anything.
std::string watch_page(const WatchInfo& info, const std::string& frames) {
  // Escaped once here for both uses, the title and the heading.
  const std::string name = html_escaped(info.name);
  std::string out = head("Тарвель · партия " + name);
  out += "<body><header><h1>";
  out += info.daily ? "Карта дня · " : "Партия · ";
  // The span must hold the name and nothing else: the script takes its text as the player's name
  // for the legend and the status line. Reading it as text turns the entities back into the
  // original characters.
  out += "<span id=\"player\">" + name + "</span></h1><p>" + result_words(info) + " · раунд " +
         std::to_string(info.round) + " · " + html_escaped(info.date) + "</p></header>";
  // The map, status, round count, legend and journal are left empty for the script to fill. The
  // slider's range of 1 to 1 holds until the script sets its maximum to the last round, and the
  // labels on the play, unit and speed buttons are rewritten each time a moment is shown.
  out +=
      "<main><div id=\"board\"><svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\""
      " aria-label=\"Карта партии\"></svg></div><aside>"
      "<p id=\"status\" aria-live=\"polite\"></p>"
      "<div class=\"row\">"
      "<button id=\"start\" aria-label=\"В начало\" title=\"В начало (Home)\">«</button>"
      "<button id=\"back\" aria-label=\"Назад\" title=\"Назад (←, Shift+← на ход)\">‹</button>"
      "<button id=\"play\" aria-label=\"Смотреть\" title=\"Смотреть (пробел)\">▶</button>"
      "<button id=\"fwd\" aria-label=\"Вперёд\" title=\"Вперёд (→, Shift+→ на ход)\">›</button>"
      "<button id=\"end\" aria-label=\"В конец\" title=\"В конец (End)\">»</button></div>"
      "<div class=\"row\"><button id=\"unit\" aria-label=\"Шаг\">По шагу</button>"
      "<button id=\"speed\" aria-label=\"Скорость\">1×</button></div>"
      "<div id=\"slider\"><input id=\"round\" type=\"range\" min=\"1\" max=\"1\" value=\"1\""
      " aria-label=\"Раунд\"><span id=\"rounds\"></span></div>"
      "<ul id=\"legend\"></ul><ol id=\"journal\" aria-label=\"Журнал\"></ol></aside></main>";
  // The frames are numbers and the game's own words; a '<' is written escaped all the same, so
  // nothing in them could ever close the block.
  out += "<script type=\"application/json\" id=\"frames\">";
  // Spares repeated growth while the frames are copied byte by byte. It is no limit: each '<'
  // takes six characters instead of one, and the string can still grow.
  out.reserve(out.size() + frames.size() + 8192);
  for (const char c : frames) {
    if (c == '<')
      out += "\\u003c";
    else
      out += c;
  }
  // The script goes in unescaped and with nothing around it, to match its hash. Its text must
  // therefore never contain a closing script tag, not even within a string or a comment, since
  // that would end the block early.
  out += "</script><script>";
  out += kScript;
  out += "</script></body></html>\n";
  return out;
}

// Uses the same head as the viewer, so the same policy admits its style; it has no script. Title
// and detail are plain text and are escaped here, so callers must not do it beforehand. An empty
// detail leaves out the paragraph altogether.
std::string watch_message_page(const std::string& title, const std::string& detail) {
  return head("Тарвель · " + html_escaped(title)) + "<body><header><h1>" + html_escaped(title) +
         "</h1>" + (detail.empty() ? "" : "<p>" + html_escaped(detail) + "</p>") +
         "</header></body></html>\n";
}

}  // namespace portal
