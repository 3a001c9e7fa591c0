create table public.nhat_ky(id integer primary key, luc timestamptz default now(),
                            ngay date default ('now'::text)::date);
create table public.nhat_ky_moi(id integer primary key, luc timestamp default now());
