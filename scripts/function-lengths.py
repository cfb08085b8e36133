#!/usr/bin/env python3
"""Lists functions by lines of code (blank and comment lines not counted)."""
import os, re, sys

def strip(text):
    out=[];i=0;n=len(text)
    while i<n:
        c=text[i]
        if text.startswith('//',i):
            j=text.find('\n',i); j=n if j<0 else j; i=j; continue
        if text.startswith('/*',i):
            j=text.find('*/',i+2); j=n if j<0 else j+2
            out.append('\n'*text.count('\n',i,j)); i=j; continue
        m=re.match(r'R"([^(]*)\(',text[i:i+20]) if c=='R' else None
        if m:
            end=')'+m.group(1)+'"'; j=text.find(end,i); j=n if j<0 else j+len(end)
            out.append('""'+'\n'*text.count('\n',i,j)); i=j; continue
        if c in '"\'':
            j=i+1
            while j<n and text[j]!=c:
                if text[j]=='\\': j+=1
                j+=1
            out.append(c+c); i=j+1; continue
        if c=='#' and (i==0 or text[i-1]=='\n'):
            j=i
            while True:
                k=text.find('\n',j); k=n if k<0 else k
                if text[k-1:k]=='\\': j=k+1; continue
                break
            out.append('\n'*text.count('\n',i,k)); i=k; continue
        out.append(c); i+=1
    return ''.join(out)

CTRL={'if','for','while','switch','catch','do','else','try','return'}
def functions(path):
    text=strip(open(path,encoding='utf-8',errors='replace').read())
    lines=text.split('\n')
    code=[1 if l.strip() and l.strip() not in ('{','}','};') or l.strip() in('{','}','};') else 0 for l in lines]
    code=[1 if l.strip() else 0 for l in lines]
    res=[];stack=[];head_start=0;i=0;n=len(text);line=0;last=0
    while i<n:
        c=text[i]
        if c=='\n': line+=1
        if c in ';{}':
            head=text[last:i]
            if c=='{':
                h=' '.join(head.split())
                first=re.match(r'\s*(\w+)',h)
                kind='block'
                infunc=any(k=='func' for k,_,_ in stack)
                if not infunc and ')' in h and not re.search(r'\b(class|struct|namespace|enum|union)\b',h.split('(')[0]) and not (first and first.group(1) in CTRL) and not re.search(r'=\s*\[',h) and not h.rstrip().endswith('='):
                    kind='func'
                startline=line-head.count('\n')+ (len(head)-len(head.lstrip('\n\t ')) and head[:len(head)-len(head.lstrip())].count('\n'))
                stack.append((kind,startline,h))
            elif c=='}':
                if stack:
                    kind,s,h=stack.pop()
                    if kind=='func':
                        loc=sum(code[s:line+1])
                        name=re.findall(r'([\w:~<>]+)\s*\(',h)
                        res.append((loc,path,s+1,name[0] if name else h[:40]))
            last=i+1
        i+=1
    return res

root=sys.argv[1] if len(sys.argv)>1 else '.'
allf=[]
for d,ds,fs in os.walk(root):
    ds[:]=[x for x in ds if not x.startswith('.') and x not in('build','build-debug','tests')]
    for f in fs:
        if f.endswith(('.cpp','.h','.c')):
            allf+=functions(os.path.join(d,f))
allf.sort(reverse=True)
over60=[f for f in allf if f[0]>60]; over100=[f for f in allf if f[0]>100]
for f in over60: print(f'{f[0]:5} {os.path.relpath(f[1],root)}:{f[2]} {f[3]}')
print(f'functions {len(allf)}, over 60: {len(over60)}, over 100: {len(over100)}')
