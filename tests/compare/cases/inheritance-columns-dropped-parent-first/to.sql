create table public.tong_hop(id integer primary key, ten text);
create table public.con() inherits (public.tong_hop);
-- ma stays in con2 (and its child) as its own column, with its values
create table public.con2(ma text) inherits (public.tong_hop);
create table public.con3() inherits (public.tong_hop);
create table public.chau() inherits (public.con2);
